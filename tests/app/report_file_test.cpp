// Report files: a new report takes the old one's place whole, never through a
// link; an appended file is never written through a link either.
#include "platform/toolkit/report_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using platform::ReportFile;

namespace {

// A file that can't be opened reads as an empty text, so the checks compare with the full expected
// text.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces what the file held and, unlike ReportFile, follows a link. The temporary stream has
// closed by the time this returns.
void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class ReportFileTest : public ::testing::Test {
 protected:
  testsupport::TempDir folder;
  // A folder apart from the report's, so the link's target never shows up in leftOver().
  testsupport::TempDir elsewhere;
  fs::path report = folder.path() / "mixerinfo.txt";
  fs::path target = elsewhere.path() / "someone-elses-file";

  // The folder's names other than the report's: what a write left behind.
  std::vector<std::string> leftOver() const {
    // An empty list means that no working file stayed beside the report.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path()))
      if (entry.path() != report) names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(ReportFileTest, ANewReportReplacesTheOldOneOnlyOnceWritten) {
  Write(report, "old report\r\n");
  {
    ReportFile file(report, ReportFile::Mode::Replace);
    ASSERT_TRUE(file.is_open());
    file << "new report, line " << 1 << "\r\n";
    // The flush hands the text to the system, so the old report still being read below shows that
    // the new text isn't yet under the report's name. That happens at close.
    file.flush();
    EXPECT_EQ(Read(report), "old report\r\n") << "a half-written report is seen";
    EXPECT_TRUE(file.close());
  }
  EXPECT_EQ(Read(report), "new report, line 1\r\n");
  EXPECT_TRUE(leftOver().empty());
}

TEST_F(ReportFileTest, TextAfterPublishingGoesOnIntoTheReport) {
  ReportFile file(report, ReportFile::Mode::Replace);
  file << "head\r\n";
  // Publishing puts the text so far in place but leaves the file open; what follows lands in the
  // same report without another replacement.
  ASSERT_TRUE(file.publish());
  EXPECT_EQ(Read(report), "head\r\n");
  file << "more\r\n";
  ASSERT_TRUE(file.close());
  EXPECT_EQ(Read(report), "head\r\nmore\r\n");
  EXPECT_TRUE(leftOver().empty());
}

// Larger than the stream's buffer, so most of it reaches the disk before
// the kill.
TEST_F(ReportFileTest, AProgramKilledMidWriteLeavesTheOldReport) {
  Write(report, "old report\r\n");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ReportFile file(report, ReportFile::Mode::Replace);
    // About 1.2 million bytes in all: 100000 lines of 7 fixed characters plus one to five digits
    // each.
    for (int i = 0; i < 100000; ++i) file << "line " << i << "\r\n";
    // SIGKILL can't be caught and runs no destructor, so the file is neither closed nor published.
    file.flush();
    ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Rules out a child that ended in some other way, such as by the _exit after the raise.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Read(report), "old report\r\n");
}

TEST_F(ReportFileTest, ALinkInTheReportsPlaceIsReplacedNotFollowed) {
  Write(target, "not yours\n");
  fs::create_symlink(target, report);
  {
    ReportFile file(report, ReportFile::Mode::Replace);
    file << "report\r\n";
    ASSERT_TRUE(file.close());
  }
  EXPECT_EQ(Read(target), "not yours\n");
  EXPECT_FALSE(fs::is_symlink(report));
  EXPECT_EQ(Read(report), "report\r\n");
}

TEST_F(ReportFileTest, AppendingAddsToTheFileAndNeverWritesThroughALink) {
  Write(target, "not yours\n");
  fs::create_symlink(target, report);
  // The first round meets the link and must put a file of its own there. The second meets that
  // file and must add to it, so both blocks are in the report at the end.
  for (const char* block : {"first\r\n", "second\r\n"}) {
    ReportFile file(report, ReportFile::Mode::Append);
    ASSERT_TRUE(file.is_open());
    file << block;
    ASSERT_TRUE(file.close());
  }
  EXPECT_EQ(Read(target), "not yours\n");
  EXPECT_FALSE(fs::is_symlink(report));
  EXPECT_EQ(Read(report), "first\r\nsecond\r\n");
}

TEST_F(ReportFileTest, AReportThatCannotBeWrittenSaysSoAndLeavesNothing) {
  ReportFile missing(folder.path() / "no-such-folder" / "mixerinfo.txt", ReportFile::Mode::Replace);
  EXPECT_FALSE(missing.is_open());
  // Writing to a report that never opened does nothing, so callers may write without checking and
  // learn of the loss from close().
  missing << "lost";
  EXPECT_FALSE(missing.good());
  EXPECT_FALSE(missing.close());

  // A folder in the report's place: the rename fails, the folder stays.
  fs::create_directory(report);
  ReportFile blocked(report, ReportFile::Mode::Replace);
  // Opening succeeds although a folder has the report's name, since the text is first written
  // under another name. The failure shows only at close, which must also remove that working file.
  ASSERT_TRUE(blocked.is_open());
  blocked << "report\r\n";
  EXPECT_FALSE(blocked.close());
  EXPECT_TRUE(fs::is_directory(report));
  EXPECT_TRUE(leftOver().empty());
}

}  // namespace
