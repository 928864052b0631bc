// Nothing is lost when the process dies at the worst moment: a card file
// killed in the middle of its value writes still loads and holds the old or
// the new values, and the report is complete on disk as soon as discovery
// has completed. Each kill comes at a point the test picks from what the
// process has reported on a pipe, never after a sleep.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/Form2.h"
#include "mixer/discovery.h"
#include "platform/virtual/builtin_card.h"
#include "platform/virtual/card_reader.h"
#include "tests/support/program_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_card.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A child process with one of its output streams on a pipe the test reads.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
        int watchedFd) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], watchedFd);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env(environment);
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    fd_ = fds[0];
  }
  ~Child() {
    kill();
    if (fd_ >= 0) ::close(fd_);
  }

  bool started() const { return pid_ > 0; }

  // Reads until `text` has appeared in the watched stream; false when the
  // stream ends first.
  bool readUntil(const std::string& text) {
    char buffer[4096];
    while (seen_.find(text) == std::string::npos) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      seen_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  const std::string& seen() const { return seen_; }

  // SIGKILL, then waits for the process to be gone; true when the signal
  // ended it.
  bool kill() {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string seen_;
};

// A stereo volume (control 1) between other keys and lines, so that a half
// written file would show.
Json WriterCard() {
  return Json::parse(R"({
    "mixers": [{"name": "Kill Test", "destinations": [
      {"componentType": "MIXERLINE_COMPONENTTYPE_DST_SPEAKERS", "channels": 2, "name": "Speakers",
       "controls": [
         {"controlId": 1, "controlType": "MIXERCONTROL_CONTROLTYPE_VOLUME", "maximum": 4294967295,
          "name": "Master Volume", "values": [0, 0]},
         {"controlId": 2, "controlType": "MIXERCONTROL_CONTROLTYPE_MUTE", "flags": 1,
          "maximum": 1, "name": "Master Mute", "values": [1]}],
       "sources": [{"componentType": "MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT", "name": "Wave"}]}]}],
    "waveIn": {"devices": 1}, "waveOut": {"devices": 1}})");
}

TEST(NothingLostTest, CardFileKilledDuringValueWritesHoldsOldOrNewValues) {
  testsupport::TempDir folder;
  const fs::path cardFile = folder.path() / "card.json";
  Json withoutValues = WriterCard();
  withoutValues["mixers"][0]["destinations"][0]["controls"][0].erase("values");

  // Kill after the 1st, 2nd, ..., 50th reported write: the write after it
  // is under way, somewhere between its temporary file and its rename.
  for (int reported = 1; reported <= 50; ++reported) {
    SCOPED_TRACE("killed after write " + std::to_string(reported));
    std::ofstream(cardFile) << WriterCard().dump(2);
    {
      Child writer({VELMORA_CARD_WRITER, cardFile.string()}, {}, STDOUT_FILENO);
      ASSERT_TRUE(writer.started());
      ASSERT_TRUE(writer.readUntil("wrote " + std::to_string(reported) + "\n")) << writer.seen();
      ASSERT_TRUE(writer.kill());
    }

    Json saved;
    ASSERT_NO_THROW(saved = Json::parse(ReadFile(cardFile)));
    ASSERT_NO_THROW(platform::virtualcard::ReadCard(saved, folder.path()));
    const Json values = saved["mixers"][0]["destinations"][0]["controls"][0]["values"];
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], values[1]) << "channels from different writes";
    EXPECT_GE(values[0].get<long>(), reported) << "a reported write is lost";
    saved["mixers"][0]["destinations"][0]["controls"][0].erase("values");
    EXPECT_EQ(saved, withoutValues);

    // A kill between creating the temporary and renaming it leaves the
    // temporary behind; it never replaces the card.
    for (const auto& entry : fs::directory_iterator(folder.path()))
      if (entry.path() != cardFile) fs::remove(entry.path());
  }
}

class ReportOnDiskTest : public testsupport::ProgramTest {};

// The program, copied into a folder of its own so its report lands there,
// is killed the moment debug mode shows its first box after discovery.
TEST_F(ReportOnDiskTest, ReportIsCompleteOnceDiscoveryHasCompleted) {
  testsupport::TempDir folder;
  const fs::path program = folder.path() / "velmora-mic-setup";
  fs::copy_file(VELMORA_PROGRAM, program);
  const Json card = platform::virtualcard::BuiltInCardJson();
  std::ofstream(folder.path() / "card.json") << card.dump(2);

  {
    Child run({program.string(), "/DEBUG"},
              {"VELMORA_AUDIO=virtual:" + (folder.path() / "card.json").string(),
               "VELMORA_MESSAGEBOX=stderr", "QT_QPA_PLATFORM=offscreen"},
              STDERR_FILENO);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.readUntil("wavein handle: ")) << run.seen();
    ASSERT_TRUE(run.kill());
  }

  // The same discovery in this process gives the whole report.
  {
    testsupport::VirtualCard same(card);
    SetupWindow window;
    ASSERT_EQ(InitializeMixer(), True);
  }
  const std::string whole = readProgramFile("mixerinfo.txt");
  ASSERT_GT(whole.size(), 1000u);
  EXPECT_EQ(ReadFile(folder.path() / "mixerinfo.txt"), whole);
}

}  // namespace
