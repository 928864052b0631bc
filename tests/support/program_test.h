// testsupport::ProgramTest: a GoogleTest fixture base for tests of the
// program's routines. Each test starts from a fresh shared state block
// (`Module1 = Module1State{}`), with the program's folder pointed at an
// empty temporary folder (where the diagnostic files land) and message
// boxes and beeps recorded in `messages`.
//
//   class StartupTest : public testsupport::ProgramTest {};
//   TEST_F(StartupTest, WritesReport) {
//     testsupport::VirtualCard card(...);
//     ...
//     EXPECT_EQ(readProgramFile("mixerinfo.txt"), "...\r\n");
//   }
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/message_log.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest();
  ~ProgramTest() override;

  const std::filesystem::path& programFolder() const { return programFolder_.path(); }
  // The bytes of a file in the program's folder, exactly as written
  // (empty when it does not exist).
  std::string readProgramFile(const std::string& name) const;

  MessageLog messages;

 private:
  TempDir programFolder_;
};

}  // namespace testsupport
