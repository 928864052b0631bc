// Diagnostic files whose name in the program's folder is taken by a folder
// (which stops writes even for the superuser, as CI runs): the file goes to
// the per-user state folder instead; where that is blocked too, the routine
// carries on and says so once on standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/Form2.h"
#include "app/Module1.h"
#include "mixer/control_value.h"
#include "mixer/discovery.h"
#include "platform/toolkit/program.h"
#include "platform/virtual/builtin_card.h"
#include "tests/support/program_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_card.h"
#include "wave/devices.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A file that cannot be opened reads as an empty string, so a missing report surfaces as a failed
// StartsWith.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct FileCase {
  const char* name;
  // True means the routine gave the result expected of it, which for the mixerdebug.txt case is a
  // False from SetVolumeControl.
  bool (*write)();    // runs the routine that writes the file; its usual result
  const char* start;  // how the file begins
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

const FileCase kFiles[] = {
    {"mixerinfo.txt", [] { return InitializeMixer() == True; },
     "========== MIXER DEVICE INFORMATION ==========\r\n"},
    {"mixerdebug.txt",
     [] {
       MIXERCONTROL missing{};
       // This ID is meant to match no control, so the call is expected to fail; mixerdebug.txt is
       // the report looked for after that failure.
       missing.dwControlID = 0xFFFFFF00;
       return SetVolumeControl(Form2->MixerId, missing, 1, 1) == False;
     },
     "******************** DEBUG - MIXER INFO ********************\r\n"},
    {"waveincaps.txt", [] { return OpenWaveInDevice() == MMSYSERR_NOERROR; }, "\r\nFormats: "},
    {"waveoutcaps.txt", [] { return OpenWaveOutDevice() == MMSYSERR_NOERROR; }, "\r\nFormats: "},
};

class FolderInPlaceOfFileTest : public testsupport::ProgramTest,
                                public ::testing::WithParamInterface<FileCase> {
 protected:
  FolderInPlaceOfFileTest() {
    // The old value is copied into a string before setenv, because the pointer from getenv may not
    // survive the change.
    if (const char* state = std::getenv("XDG_STATE_HOME")) savedState_ = state;
    setenv("XDG_STATE_HOME", stateHome_.path().c_str(), 1);
    // Set in the body, after the ProgramTest base has reset Module1; the card and window members
    // are already built by then.
    Module1.IsDebug = True;
  }
  ~FolderInPlaceOfFileTest() override {
    // An empty optional means the variable was unset, which is put back as unset rather than as an
    // empty value. This body runs before stateHome_ is destroyed.
    if (savedState_)
      setenv("XDG_STATE_HOME", savedState_->c_str(), 1);
    else
      unsetenv("XDG_STATE_HOME");
  }

  fs::path stateFolder() const { return stateHome_.path() / "velmora-mic-setup"; }

  // Declared before the window, so the card exists when the window is built and outlives it on the
  // way down.
  testsupport::VirtualCard card{platform::virtualcard::BuiltInCardJson()};
  SetupWindow window;

 private:
  testsupport::TempDir stateHome_;
  std::optional<std::string> savedState_;
};

TEST_P(FolderInPlaceOfFileTest, TheFileGoesToTheStateFolder) {
  const FileCase& c = GetParam();
  fs::create_directory(programFolder() / c.name);

  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(c.write());
  // Falling back to the state folder counts as a normal outcome, so nothing may be printed.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  EXPECT_TRUE(fs::is_directory(programFolder() / c.name));
  EXPECT_THAT(ReadFile(stateFolder() / c.name), StartsWith(c.start));
}

TEST_P(FolderInPlaceOfFileTest, BlockedInBothFoldersTheRoutineCarriesOnAndSaysSo) {
  const FileCase& c = GetParam();
  fs::create_directory(programFolder() / c.name);
  // The parent folder may not exist yet, hence create_directories, where a plain create_directory
  // would fail.
  fs::create_directories(stateFolder() / c.name);

  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(c.write());
  const std::string said = ::testing::internal::GetCapturedStderr();

  EXPECT_THAT(said, HasSubstr("cannot write"));
  EXPECT_THAT(said, HasSubstr(c.name));
  // Both obstacles must still be folders: the routine may not delete or replace them to get its
  // file written.
  EXPECT_TRUE(fs::is_directory(programFolder() / c.name));
  EXPECT_TRUE(fs::is_directory(stateFolder() / c.name));
}

INSTANTIATE_TEST_SUITE_P(Files, FolderInPlaceOfFileTest, ::testing::ValuesIn(kFiles),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores here, so
                           // "mixerinfo.txt" is cut at the dot to "mixerinfo".
                           std::string name = info.param.name;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
