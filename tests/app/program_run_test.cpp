// The built program, copied alone into a folder of its own and run there:
// a card without a mixer, or no sound system at all, ends it with the
// failure text and no window; Qt's own options on its command line change
// nothing; a termination signal closes the window as its close box does,
// also one that comes while the window is still loading.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/virtual/builtin_card.h"
#include "tests/support/late_server.h"
#include "tests/support/no_sound_system.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class ProgramRunTest : public ::testing::Test {
 protected:
  testsupport::TempDir folder;
  fs::path program = folder.path() / "velmora-mic-setup";
  QProcess process;

  void SetUp() override {
    fs::copy_file(VELMORA_PROGRAM, program);
    // Boxes go to standard error; the window to no display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELMORA_MESSAGEBOX", "stderr");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VELMORA_AUDIO",
                       QString::fromStdString("virtual:" + (folder.path() / "card.json").string()));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory("/");
    process.setReadChannel(QProcess::StandardError);
  }
  void WriteCard(const nlohmann::ordered_json& card) {
    std::ofstream(folder.path() / "card.json") << card.dump(2);
  }
  void Start(const QStringList& arguments) {
    process.start(QString::fromStdString(program.string()), arguments);
    ASSERT_TRUE(process.waitForStarted());
  }
  // Standard error up to and including the first line holding `text`.
  bool WaitForStandardError(const QByteArray& text, QByteArray& seen) {
    while (!seen.contains(text)) {
      if (!process.waitForReadyRead(30000)) return false;
      seen += process.readAllStandardError();
    }
    return true;
  }
};

TEST_F(ProgramRunTest, NoMixerShowsTheFailureAndEndsWithoutAWindow) {
  WriteCard(nlohmann::ordered_json::parse(R"({"mixers": [], "waveIn": {"devices": 1}})"));
  Start({"/HD"});
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
  const QByteArray errors = process.readAllStandardError();
  EXPECT_TRUE(errors.endsWith("\r\rPlease click OK to quit.\n")) << errors.toStdString();
}

// What the program writes to standard error and how it ends, run with these
// arguments to its end.
struct RunResult {
  int exitCode;
  QProcess::ExitStatus exitStatus;
  QByteArray standardError;
};
bool operator==(const RunResult& a, const RunResult& b) {
  return a.exitCode == b.exitCode && a.exitStatus == b.exitStatus &&
         a.standardError == b.standardError;
}
void PrintTo(const RunResult& r, std::ostream* os) {
  *os << "exit " << r.exitCode << (r.exitStatus == QProcess::CrashExit ? " (crashed)" : "")
      << ", standard error: " << r.standardError.toStdString();
}

TEST_F(ProgramRunTest, QtOptionsOnTheCommandLineChangeNothing) {
  WriteCard(nlohmann::ordered_json::parse(R"({"mixers": [], "waveIn": {"devices": 1}})"));
  const auto run = [&](const QStringList& arguments) {
    QProcess one;
    one.setProcessEnvironment(process.processEnvironment());
    one.setWorkingDirectory("/");
    one.start(QString::fromStdString(program.string()), arguments);
    EXPECT_TRUE(one.waitForFinished(30000)) << arguments.join(' ').toStdString();
    return RunResult{one.exitCode(), one.exitStatus(), one.readAllStandardError()};
  };
  const RunResult plain = run({"/HD"});
  ASSERT_TRUE(plain.standardError.endsWith("\r\rPlease click OK to quit.\n"))
      << plain.standardError.toStdString();
  // Each would, given to Qt, abort the start, complain, or change the window.
  const QStringList options[] = {{"-platform", "nosuch"},
                                 {"-style", "nosuch"},
                                 {"-stylesheet", "/nonexistent/velmora.qss"},
                                 {"-reverse"},
                                 {"-qwindowtitle", "Not the caption"},
                                 {"-qwindowgeometry", "10x10+0+0"},
                                 {"-platformtheme", "nosuch"}};
  for (const QStringList& option : options) {
    EXPECT_EQ(run(option + QStringList{"/HD"}), plain) << option.join(' ').toStdString();
  }
}

TEST_F(ProgramRunTest, TerminationSignalUnloadsTheWindow) {
  WriteCard(platform::virtualcard::BuiltInCardJson());
  Start({"/debug"});
  // Debug mode reports the wave handles while the load starts the test.
  QByteArray seen;
  ASSERT_TRUE(WaitForStandardError("waveout handle: ", seen)) << seen.toStdString();
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
  // The reports go next to the program, wherever it was copied to.
  EXPECT_TRUE(fs::exists(folder.path() / "mixerinfo.txt"));
  EXPECT_TRUE(fs::exists(folder.path() / "waveincaps.txt"));
}

// VELMORA_AUDIO unset, and no back end finds a sound system.
TEST_F(ProgramRunTest, NoSoundSystemEndsWithTheFailureText) {
  QProcessEnvironment environment = process.processEnvironment();
  environment.remove("VELMORA_AUDIO");
  for (const auto& [name, value] : testsupport::NoSoundSystem::Settings())
    environment.insert(QString::fromStdString(name), QString::fromStdString(value));
  process.setProcessEnvironment(environment);
  Start({});
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
  const QByteArray errors = process.readAllStandardError();
  EXPECT_TRUE(errors.endsWith("\nCould not find mixer device.\r\rPlease click OK to quit.\n") ||
              errors == "Could not find mixer device.\r\rPlease click OK to quit.\n")
      << errors.toStdString();
}

// VELMORA_AUDIO unset; the sound server answers only once the signal has
// come, while the load waits inside the back end's connect. The load then
// completes (the report is written) and the program ends by itself instead
// of showing the window.
TEST_F(ProgramRunTest, TerminationSignalDuringTheLoadEndsTheProgramAfterIt) {
  const char* server = std::getenv("PULSE_SERVER");
  if (server == nullptr) {
    GTEST_SKIP() << "no private sound server: run `eval \"$(scripts/private-pulse.sh start)\"`";
  }
  testsupport::LateServer late(server);
  QProcessEnvironment environment = process.processEnvironment();
  environment.remove("VELMORA_AUDIO");
  environment.insert("PULSE_SERVER", QString::fromStdString(late.address()));
  environment.insert("PULSE_CLIENTCONFIG", QString::fromStdString(late.clientConfig()));
  process.setProcessEnvironment(environment);
  Start({"/HD"});

  ASSERT_TRUE(late.WaitForClient());
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  late.Release();

  ASSERT_TRUE(process.waitForFinished(30000)) << "the program went on after the signal";
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
  std::ifstream report(folder.path() / "mixerinfo.txt");
  const std::string text{std::istreambuf_iterator<char>(report), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("Number of destination lines: 2"), std::string::npos) << text;
}

}  // namespace
