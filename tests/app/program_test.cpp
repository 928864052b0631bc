// The argument text and where diagnostic files go.
#include "platform/toolkit/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The join adds one blank between arguments and no quotes, so "two words" can't be told from two
// arguments afterwards. An empty argument still counts: "" followed by "/HD" gives " /HD", with
// the blank in front.
TEST(CommandLineTest, ArgumentsAfterTheProgramNameJoinedByBlanks) {
  struct Case {
    std::vector<const char*> argv;
    std::string text;
  };
  const Case cases[] = {
      {{"velmora-mic-setup"}, ""},
      {{"velmora-mic-setup", "/debug"}, "/debug"},
      {{"velmora-mic-setup", "x", "/HD", "two words"}, "x /HD two words"},
      {{"velmora-mic-setup", "", "/HD"}, " /HD"},
  };
  for (const Case& c : cases) {
    // The pointers lead to string literals and no null pointer follows the last one, so
    // SetCommandLine must neither write through them nor read past the count it is given.
    std::vector<char*> argv;
    for (const char* arg : c.argv) argv.push_back(const_cast<char*>(arg));
    platform::SetCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(platform::CommandLineText(), c.text);
  }
  // The last case left " /HD" behind, so an empty text here shows that a call replaces the earlier
  // text, and that a count of zero goes with a null array.
  platform::SetCommandLine(0, nullptr);
  EXPECT_EQ(platform::CommandLineText(), "");
}

// The build puts this test program in a folder it names at compile time.
TEST(ProgramFolderTest, TheFolderOfTheRunningProgram) {
  // An empty path takes back a folder set by another test, so the real one is looked up. Both
  // sides are made canonical because the same folder may be reached through links.
  platform::SetProgramFolderForTesting({});
  EXPECT_EQ(fs::canonical(platform::ProgramFolder()), fs::canonical(VELMORA_TEST_PROGRAM_FOLDER));
}

class DiagnosticFileTest : public ::testing::Test {
 protected:
  fs::path root;
  // Set but not created in SetUp, so a test can tell from its existence whether asking for a path
  // made the state folder.
  fs::path state_home;
  void SetUp() override {
    // Process number and test name keep runs at the same time, and tests within one run, out of
    // each other's folders.
    root = fs::temp_directory_path() /
           ("velmora-program-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root / "program");
    state_home = root / "state";
    setenv("XDG_STATE_HOME", state_home.c_str(), 1);
  }
  // The folder override and the variable belong to the whole process and would reach later tests.
  // Write permission comes back before the removal, since one test takes it away. Errors go into
  // ec because not every test leaves the same things behind.
  void TearDown() override {
    platform::SetProgramFolderForTesting({});
    unsetenv("XDG_STATE_HOME");
    std::error_code ec;
    fs::permissions(root / "program", fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
  }
};

TEST_F(DiagnosticFileTest, WritableProgramFolderHoldsTheFile) {
  platform::SetProgramFolderForTesting(root / "program");
  EXPECT_EQ(platform::DiagnosticFilePath("mixerinfo.txt"), root / "program" / "mixerinfo.txt");
  EXPECT_FALSE(fs::exists(state_home));
}

// Installed, the program keeps its reports out of its folder even when it
// may write there (as root may): in a system's program folder, and in the
// bin folder of a prefix it was installed into, which holds its desktop
// entry. A folder named bin without the entry is a copy of the program.
TEST_F(DiagnosticFileTest, AnInstalledProgramWritesIntoTheStateFolderWhoeverRunsIt) {
  const fs::path prefix = root / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share/applications");
  const fs::path state = state_home / "velmora-mic-setup" / "mixerinfo.txt";
  struct Case {
    fs::path folder;
    fs::path report;
  };
  // These cases must run before the desktop entry is written below: without it, the prefix's bin
  // folder holds its own report.
  const Case cases[] = {
      {"/usr/bin", state},
      {prefix / "bin", prefix / "bin" / "mixerinfo.txt"},
  };
  for (const Case& c : cases) {
    platform::SetProgramFolderForTesting(c.folder);
    EXPECT_EQ(platform::DiagnosticFilePath("mixerinfo.txt"), c.report) << c.folder;
  }
  // The stream is a temporary and closes at the end of this statement, so the entry is on disk
  // before the path is asked for again. The same folder now gives the state path.
  std::ofstream(prefix / "share/applications" / (std::string(VELMORA_APP_ID) + ".desktop"))
      << "[Desktop Entry]\n";
  platform::SetProgramFolderForTesting(prefix / "bin");
  EXPECT_EQ(platform::DiagnosticFilePath("mixerinfo.txt"), state);
  EXPECT_TRUE(fs::is_directory(state.parent_path()));
}

TEST_F(DiagnosticFileTest, UnwritableProgramFolderFallsBackToTheStateFolder) {
  std::ofstream(root / "not-a-folder") << "x";
  // Neither a missing folder nor a plain file in its place can hold a report, even for root, so
  // this test needs no skip.
  for (const fs::path& folder : {root / "missing", root / "not-a-folder"}) {
    platform::SetProgramFolderForTesting(folder);
    const fs::path path = platform::DiagnosticFilePath("mixerinfo.txt");
    EXPECT_EQ(path, state_home / "velmora-mic-setup" / "mixerinfo.txt");
    EXPECT_TRUE(fs::is_directory(path.parent_path()));
    EXPECT_TRUE(std::ofstream(path).good());
  }
}

TEST_F(DiagnosticFileTest, ReadOnlyFolderFallsBackToTheStateFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  // Without the write bit the folder can be listed and entered, but no file can be created in it.
  fs::permissions(root / "program", fs::perms::owner_read | fs::perms::owner_exec);
  platform::SetProgramFolderForTesting(root / "program");
  EXPECT_EQ(platform::DiagnosticFilePath("waveincaps.txt"),
            state_home / "velmora-mic-setup" / "waveincaps.txt");
}

TEST_F(DiagnosticFileTest, WithoutXdgStateHomeTheHomeStateFolder) {
  unsetenv("XDG_STATE_HOME");
  // Copied into a string, because the setenv below may invalidate the pointer getenv returned.
  const std::string saved_home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  setenv("HOME", (root / "home").c_str(), 1);
  platform::SetProgramFolderForTesting(root / "missing");
  const fs::path path = platform::DiagnosticFilePath("mixerdebug.txt");
  setenv("HOME", saved_home.c_str(), 1);
  EXPECT_EQ(path, root / "home" / ".local/state/velmora-mic-setup" / "mixerdebug.txt");
  EXPECT_TRUE(fs::is_directory(path.parent_path()));
}

TEST_F(DiagnosticFileTest, UnreachableStateFolderStillGivesAPathWithoutCrashing) {
  std::ofstream(root / "blocked") << "x";
  // A plain file stands where the state folder should be, so no folder can be made beneath it.
  // With the program folder missing too, neither place is left, and the caller learns of it only
  // when opening the returned path fails.
  setenv("XDG_STATE_HOME", (root / "blocked").c_str(), 1);
  platform::SetProgramFolderForTesting(root / "missing");
  const fs::path path = platform::DiagnosticFilePath("mixerinfo.txt");
  EXPECT_EQ(path.filename(), "mixerinfo.txt");
  EXPECT_FALSE(std::ofstream(path).good());
}

}  // namespace
