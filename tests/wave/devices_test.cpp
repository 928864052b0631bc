// Opening and closing the wave devices for record and playback, the handle
// boxes of debug mode, the failure box and the capability reports.
#include "wave/devices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/Module1.h"
#include "platform/toolkit/program.h"
#include "tests/support/temp_dir.h"
#include "tests/wave/wave_test.h"

namespace wavetest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Devices whose capabilities exercise every rule of the report: a 16-bit
// field above 32767 prints negative, and so does a version with the top bit.
Json ReportingCard(Json faults = Json::array()) {
  Json card = WaveCard(std::move(faults));
  // The mid field is 16 bits wide, so 40000 prints as 40000 - 65536 = -25536, and the version with
  // all 32 bits set prints as -1. In the formats, 0x1011 is 0x001 and 0x010, the two 8-bit mono
  // lines of the report, plus 0x1000, which yields no line.
  card["waveIn"].update({{"name", "Velmora Array Mic"},
                         {"mid", 40000},
                         {"pid", 7},
                         {"driverVersion", 0xFFFFFFFF},
                         {"formats", 0x1011},
                         {"channels", 2}});
  // The largest 16-bit pid, 65535, prints as -1, while mid 2 and version 1280 stay as they are
  // because their top bits are clear.
  card["waveOut"].update({{"name", "Velmora Speakers"},
                          {"mid", 2},
                          {"pid", 65535},
                          {"driverVersion", 1280},
                          {"formats", 0}});
  return card;
}

// Each format brings its own line break in front, which is why the first one starts on the line
// below "Formats: ".
constexpr const char* kWaveInReport =
    "\r\n"
    "Formats: \r\n11.025 kHz, Mono, 8-bit\r\n22.05 kHz, Mono, 8-bit\r\n"
    "Name: Velmora Array Mic\r\n"
    "Version: -1\r\n"
    "Channels: 2\r\n"
    "Mid: -25536\r\n"
    "Pid: 7\r\n"
    "\r\n";

// No supported format: "Formats: " runs straight into the name.
constexpr const char* kWaveOutReport =
    "\r\n"
    "Formats: \r\n"
    "Name: Velmora Speakers\r\n"
    "Version: 1280\r\n"
    "Channels: 1\r\n"
    "Mid: 2\r\n"
    "Pid: -1\r\n"
    "\r\n";

class WaveDevicesTest : public WaveTest {};

TEST_F(WaveDevicesTest, OpensBothDirectionsWithTheVoiceFormatSilentlyOutsideDebugMode) {
  useCard(ReportingCard());
  ASSERT_EQ(OpenWaveInDevice(), MMSYSERR_NOERROR);
  ASSERT_EQ(OpenWaveOutDevice(), MMSYSERR_NOERROR);

  EXPECT_TRUE(InputOpen());
  EXPECT_TRUE(OutputOpen());
  // The last fields follow from the first ones: one channel of 8 bits gives a block of 1 byte, and
  // 22050 blocks a second give 22050 bytes a second.
  for (const WAVEFORMATEX& format : {Module1.InputFormat, Module1.OutputFormat}) {
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
    EXPECT_EQ(format.wBitsPerSample, 8);
    EXPECT_EQ(format.nBlockAlign, 1);
    EXPECT_EQ(format.nAvgBytesPerSec, 22050u);
    EXPECT_EQ(format.cbSize, 0);
  }
  // With IsDebug left off, a successful open shows no handle box and writes no report.
  EXPECT_THAT(messages.texts(), IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(programFolder() / "waveincaps.txt"));
  EXPECT_FALSE(std::filesystem::exists(programFolder() / "waveoutcaps.txt"));
}

TEST_F(WaveDevicesTest, DebugModeShowsTheHandlesAndWritesBothReportsByteForByte) {
  useCard(ReportingCard());
  Module1.IsDebug = True;
  ASSERT_EQ(OpenWaveInDevice(), MMSYSERR_NOERROR);
  ASSERT_EQ(OpenWaveOutDevice(), MMSYSERR_NOERROR);

  // The handles are read back from Module1 because their values are the back end's choice.
  // ElementsAre also fixes the order and allows no further box.
  EXPECT_THAT(messages.texts(), ElementsAre("wavein handle: " + std::to_string(Module1.hWaveIn),
                                            "waveout handle: " + std::to_string(Module1.hWaveOut)));
  EXPECT_EQ(readProgramFile("waveincaps.txt"), kWaveInReport);
  EXPECT_EQ(readProgramFile("waveoutcaps.txt"), kWaveOutReport);
}

TEST_F(WaveDevicesTest, ReopeningRewritesTheReportInsteadOfAppending) {
  useCard(ReportingCard());
  Module1.IsDebug = True;
  ASSERT_EQ(OpenWaveInDevice(), MMSYSERR_NOERROR);
  CloseWaveInDevice();
  ASSERT_EQ(OpenWaveInDevice(), MMSYSERR_NOERROR);
  // The whole file is compared, so a second report added behind the first would fail here.
  EXPECT_EQ(readProgramFile("waveincaps.txt"), kWaveInReport);
}

// One wave call made to fail: its name as used in the card's fault list and in the box, the code
// it returns, and whether the input or the output device is opened.
struct OpenFailure {
  const char* call;
  MMRESULT code;
  bool input;
};

class WaveDeviceOpenFailureTest : public WaveTest,
                                  public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(WaveDeviceOpenFailureTest, DebugModeShowsTheHandleBoxThenNameCodeAndTextAndNoReport) {
  const OpenFailure& failure = GetParam();
  // The nested braces build an array holding a single fault object with the keys "call" and
  // "result".
  useCard(ReportingCard(Json::array({{{"call", failure.call}, {"result", failure.code}}})));
  Module1.IsDebug = True;

  const MMRESULT result = failure.input ? OpenWaveInDevice() : OpenWaveOutDevice();

  EXPECT_EQ(result, failure.code);
  const std::string code = std::to_string(failure.code);
  if (failure.input) {
    // The handle box comes first even though the open failed, so it is shown whatever the result.
    // The failure box separates its parts with two carriage returns and no line feed.
    EXPECT_THAT(messages.texts(),
                ElementsAre("wavein handle: " + std::to_string(Module1.hWaveIn),
                            "waveInOpen\r\r" + code + "\r\r" + ErrorTextOf(failure.code)));
  } else {
    EXPECT_THAT(messages.texts(),
                ElementsAre("waveout handle: " + std::to_string(Module1.hWaveOut),
                            "waveOutOpen\r\r" + code + "\r\r" + ErrorTextOf(failure.code)));
  }
  // The text of the failure also stays behind in Module1.ErrorText after the box has been shown.
  EXPECT_EQ(std::string(Module1.ErrorText), ErrorTextOf(failure.code));
  EXPECT_FALSE(std::filesystem::exists(programFolder() / "waveincaps.txt"));
  EXPECT_FALSE(std::filesystem::exists(programFolder() / "waveoutcaps.txt"));
}

// The output direction runs with two codes, which shows that number and text follow the result and
// are not fixed for the call.
INSTANTIATE_TEST_SUITE_P(Calls, WaveDeviceOpenFailureTest,
                         ::testing::Values(OpenFailure{"waveInOpen", MMSYSERR_ALLOCATED, true},
                                           OpenFailure{"waveOutOpen", MMSYSERR_ALLOCATED, false},
                                           OpenFailure{"waveOutOpen", MMSYSERR_NOMEM, false}));

TEST_F(WaveDevicesTest, ClosingReleasesTheDeviceAndAClosedOrUnknownHandleChangesNothing) {
  useCard(WaveCard());
  CloseWaveInDevice();  // never opened
  CloseWaveOutDevice();
  ASSERT_EQ(OpenWaveInDevice(), MMSYSERR_NOERROR);
  ASSERT_EQ(OpenWaveOutDevice(), MMSYSERR_NOERROR);
  // Kept for comparison, since the close leaves Module1.hWaveIn as it was. That field alone
  // therefore does not tell whether the device is open; InputOpen() does.
  const HWAVEIN input = Module1.hWaveIn;

  CloseWaveInDevice();
  CloseWaveOutDevice();
  CloseWaveInDevice();  // already closed
  CloseWaveOutDevice();

  EXPECT_EQ(Module1.hWaveIn, input);  // the handle keeps its value
  EXPECT_FALSE(InputOpen());
  EXPECT_FALSE(OutputOpen());
  EXPECT_THAT(messages.texts(), IsEmpty());
  // The devices are free again.
  EXPECT_EQ(OpenWaveInDevice(), MMSYSERR_NOERROR);
  // A device still held by the earlier open would make these two calls fail.
  EXPECT_EQ(OpenWaveOutDevice(), MMSYSERR_NOERROR);
}

TEST_F(WaveDevicesTest, ClosingMarksAQueuedBufferDone) {
  useCard(WaveCard());
  ASSERT_EQ(OpenWaveInDevice(), MMSYSERR_NOERROR);
  // The block and its header are locals of the test, so the device must have let go of both before
  // the test returns.
  std::string block(64, '\0');
  WAVEHDR header{};
  header.lpData = block.data();
  header.dwBufferLength = static_cast<DWORD>(block.size());
  // A header has to be prepared before it is queued; waveInAddBuffer refuses an unprepared one.
  ASSERT_EQ(waveInPrepareHeader(Module1.hWaveIn, &header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(Module1.hWaveIn, &header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);

  // The device was never started and no time has passed, so the buffer cannot have filled. Only
  // the close can set its done flag.
  CloseWaveInDevice();

  EXPECT_TRUE(header.dwFlags & WHDR_DONE);
  EXPECT_FALSE(header.dwFlags & WHDR_INQUEUE);
  EXPECT_FALSE(InputOpen());
}

// Neither the program's folder nor the state folder can hold the report:
// the open has succeeded all the same and the device is usable.
TEST_F(WaveDevicesTest, AReportThatCannotBeWrittenIsLeftOut) {
  testsupport::TempDir scratch;
  // A path below a regular file cannot be created by any user, whereas a folder without write
  // permission would not stop a privileged one.
  const std::filesystem::path notAFolder = scratch.path() / "file";
  std::ofstream(notAFolder) << "x";
  platform::SetProgramFolderForTesting(notAFolder / "program");
  const char* oldState = std::getenv("XDG_STATE_HOME");
  // The value is copied because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  const std::string savedState = oldState ? oldState : "";
  setenv("XDG_STATE_HOME", (notAFolder / "state").c_str(), 1);

  useCard(WaveCard());
  Module1.IsDebug = True;
  // The result is only kept here and checked after the environment has been restored, so that the
  // later tests in this process find XDG_STATE_HOME as it was.
  const MMRESULT result = OpenWaveInDevice();

  // A variable that was unset is removed again; setting it to an empty string would not be the
  // same state.
  if (oldState) {
    setenv("XDG_STATE_HOME", savedState.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
  EXPECT_EQ(result, MMSYSERR_NOERROR);
  EXPECT_TRUE(InputOpen());
  // The missing report causes no box of its own: the handle box is the only one.
  EXPECT_THAT(messages.texts(), ElementsAre("wavein handle: " + std::to_string(Module1.hWaveIn)));
}

}  // namespace
}  // namespace wavetest
