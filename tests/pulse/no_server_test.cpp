// Where no sound server answers, the back end gives up at once: no back end,
// no beep, and no server started in its place.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/pulse/pulse_backend.h"

namespace {

TEST(PulseWithoutServer, GivesNoBackEndAndStartsNoServer) {
  const char* saved = std::getenv("PULSE_SERVER");
  const std::string previous = saved == nullptr ? "" : saved;
  setenv("PULSE_SERVER", "unix:/nonexistent/velmora/native", 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::pulse::Connect(), nullptr);
  EXPECT_FALSE(platform::pulse::PlayBeepTone());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  if (saved == nullptr) {
    unsetenv("PULSE_SERVER");
  } else {
    setenv("PULSE_SERVER", previous.c_str(), 1);
  }
}

}  // namespace
