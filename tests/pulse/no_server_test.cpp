// Where no sound server answers, the back end gives up: no back end, no
// beep, and no server started in the missing one's place (libpulse's
// autospawn would put one where the session's server belongs).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/pulse/pulse_backend.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Sets environment variables for one scope, then puts the old values back.
class Settings {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  ~Settings() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct NoServerCase {
  const char* label;
  bool named;  // PULSE_SERVER names a socket nobody listens on; else unset
};
void PrintTo(const NoServerCase& c, std::ostream* os) { *os << c.label; }

class PulseWithoutServer : public ::testing::TestWithParam<NoServerCase> {};

TEST_P(PulseWithoutServer, GivesNoBackEndNoBeepAndStartsNoServer) {
  // The session's own places are an empty folder of the test's.
  testsupport::TempDir session;
  Settings settings;
  settings.set("HOME", session.path().string());
  settings.set("XDG_RUNTIME_DIR", session.path().string());
  settings.set("XDG_CONFIG_HOME", (session.path() / "config").string());
  settings.set("PULSE_RUNTIME_PATH", (session.path() / "pulse").string());
  settings.set("PULSE_CLIENTCONFIG", (session.path() / "client.conf").string());
  settings.set("PULSE_SERVER", GetParam().named
                                   ? std::optional<std::string>("unix:/nonexistent/velmora/native")
                                   : std::nullopt);

  // A bound that only catches a hang: each call waits at most the back
  // end's reply bound of two seconds.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::pulse::Connect(), nullptr);
  EXPECT_FALSE(platform::pulse::PlayBeepTone());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));

  // A started server would have made its socket and pid file there (the
  // client may make the empty folders it looks in).
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(session.path()))
    if (!entry.is_directory())
      left.push_back(entry.path().lexically_relative(session.path()).string());
  EXPECT_TRUE(left.empty()) << "the session folder holds " << left.front();
}

INSTANTIATE_TEST_SUITE_P(Servers, PulseWithoutServer,
                         ::testing::Values(NoServerCase{"NamedServerMissing", true},
                                           NoServerCase{"SessionServerMissing", false}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
