// The layer on a machine with no sound system: every call answers with an
// error code, and misuse of handles and records never crashes.
#include <gtest/gtest.h>

#include "platform/backend_registry.h"
#include "platform/multimedia.h"
#include "platform/null_backend.h"

namespace {

class NoDevices : public ::testing::Test {
 protected:
  // The calls under test take no back end argument, so installing the null one is what makes them
  // answer as a machine without devices. Doing it before each test keeps the tests independent of
  // their order.
  void SetUp() override { platform::InstallBackend(platform::CreateNullBackend()); }
};

TEST_F(NoDevices, CountsAreZeroAndOpensFail) {
  EXPECT_EQ(mixerGetNumDevs(), 0u);
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);

  // The mixer is asked for by number, so the answer is a bad device ID. The wave opens below use
  // WAVE_MAPPER, which names no particular device, and report a missing driver instead.
  HMIXER mixer = 77;
  EXPECT_EQ(mixerOpen(&mixer, 0, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);

  // One channel of 8 bits at 22050 Hz makes 1 byte a block and 22050 bytes a second. The format is
  // consistent, so the refusal comes from the lack of devices.
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
  // Starting at 77 lets the later 0 prove that the failed open wrote to the handle.
  HWAVEIN in = 77;
  EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
  EXPECT_EQ(in, 0u) << "a failed open leaves no handle behind";
  HWAVEOUT out = 77;
  EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
  EXPECT_EQ(out, 0u);
}

TEST_F(NoDevices, UnknownHandlesAreRefused) {
  WAVEHDR header{};
  char data[16];
  header.lpData = data;
  header.dwBufferLength = sizeof data;
  // Zero, a small number, one with a high bit and all bits set. The header has a real buffer and
  // the right size is passed, so the handle is the one thing wrong.
  for (std::uint32_t handle : {0u, 1u, 0x00020000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(waveInClose(handle), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInPrepareHeader(handle, &header, SIZEOF_WAVEHDR), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInAddBuffer(handle, &header, SIZEOF_WAVEHDR), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInStart(handle), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInStop(handle), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInReset(handle), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInUnprepareHeader(handle, &header, SIZEOF_WAVEHDR), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(handle), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutPrepareHeader(handle, &header, SIZEOF_WAVEHDR), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutWrite(handle, &header, SIZEOF_WAVEHDR), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(handle), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutUnprepareHeader(handle, &header, SIZEOF_WAVEHDR), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mixerClose(handle), MMSYSERR_INVALHANDLE);
    MIXERLINE line{};
    line.cbStruct = SIZEOF_MIXERLINE;
    EXPECT_EQ(mixerGetLineInfoA(handle, &line, MIXER_OBJECTF_HMIXER), MMSYSERR_INVALHANDLE);
  }
  EXPECT_EQ(header.dwFlags, 0u) << "nothing touched the header";
}

// Device 0 does not exist here, yet the answer is an invalid parameter and not a bad device ID or
// a missing driver: records and sizes are checked before the device is looked up.
TEST_F(NoDevices, NullRecordsAndWrongSizesAreRefused) {
  EXPECT_EQ(mixerOpen(nullptr, 0, 0, 0, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(mixerGetDevCapsA(0, nullptr, SIZEOF_MIXERCAPS), MMSYSERR_INVALPARAM);
  MIXERCAPS caps{};
  EXPECT_EQ(mixerGetDevCapsA(0, &caps, 52), MMSYSERR_INVALPARAM);
  EXPECT_EQ(mixerGetLineInfoA(0, nullptr, 0), MMSYSERR_INVALPARAM);
  MIXERLINE line{};
  // Eight bytes short of the 168 that the record has on 32-bit Windows.
  line.cbStruct = 160;
  EXPECT_EQ(mixerGetLineInfoA(0, &line, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(mixerGetLineControlsA(0, nullptr, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(mixerGetControlDetailsA(0, nullptr, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(mixerSetControlDetails(0, nullptr, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, nullptr, 0, 0, 0), MMSYSERR_INVALPARAM);
  // With a place for the handle given, the null format alone causes the refusal.
  HWAVEIN in = 0;
  EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, nullptr, 0, 0, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInGetDevCapsA(0, nullptr, SIZEOF_WAVEINCAPS), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutGetDevCapsA(0, nullptr, SIZEOF_WAVEOUTCAPS), MMSYSERR_INVALPARAM);
}

}  // namespace
