/*
 * Resets the state shared through Module1 before each test, and drops the folder override in the
 * destructor body, while the temporary folder still exists.
 */
#include "tests/support/program_test.h"

#include <fstream>
#include <iterator>

#include "app/Module1.h"
#include "platform/toolkit/program.h"

namespace testsupport {

ProgramTest::ProgramTest() {
  Module1 = Module1State{};
  platform::SetProgramFolderForTesting(programFolder_.path());
}

ProgramTest::~ProgramTest() { platform::SetProgramFolderForTesting({}); }

std::string ProgramTest::readProgramFile(const std::string& name) const {
  std::ifstream in(programFolder_.path() / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testsupport
