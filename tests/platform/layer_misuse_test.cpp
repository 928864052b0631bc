// Misuse of the layer on a card that has every device: closed, zero and
// foreign handles, wrong record sizes, null records and headers used out of
// turn each get an error code and change nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/multimedia.h"
#include "tests/platform/small_card.h"
#include "tests/support/virtual_card.h"

namespace {

using layertest::Buffer;
using layertest::CardFormat;

// Opens a mixer, an input and an output on the small card, and keeps the numbers of a mixer and an
// input that were closed again. The card is a member, so it is in place before SetUp opens
// anything.
class LayerMisuse : public ::testing::Test {
 protected:
  void SetUp() override {
    const WAVEFORMATEX format = CardFormat();
    ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Handles that were good once.
    ASSERT_EQ(mixerOpen(&closedMixer, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(mixerClose(closedMixer), MMSYSERR_NOERROR);
    // The input is closed and opened again, so there is never a second input open beside it. The
    // tests rely on the new handle having another number, since a reused one would make `closedIn`
    // valid again.
    ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    closedIn = in;
    ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  }

  testsupport::VirtualCard card{layertest::SmallCard()};
  HMIXER mixer = 0, closedMixer = 0;
  HWAVEIN in = 0, closedIn = 0;
  HWAVEOUT out = 0;
};

TEST_F(LayerMisuse, HandlesThatAreNotOpenAreRefused) {
  Buffer buffer(64);
  // The output's and the mixer's numbers are refused as input handles, so the three kinds must not
  // share numbers. The header is unprepared throughout: the handle has to be checked first, or
  // waveInAddBuffer would answer WAVERR_UNPREPARED.
  for (HWAVEIN handle : {closedIn, HWAVEIN{0}, HWAVEIN{out}, HWAVEIN{mixer}}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(waveInPrepareHeader(handle, &buffer.header, SIZEOF_WAVEHDR), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInAddBuffer(handle, &buffer.header, SIZEOF_WAVEHDR), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInStart(handle), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInReset(handle), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(handle), MMSYSERR_INVALHANDLE);
  }
  // `out + 1` is a near miss of the handle that is open.
  for (HWAVEOUT handle : {HWAVEOUT{0}, HWAVEOUT{in}, HWAVEOUT{out + 1}}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(waveOutPrepareHeader(handle, &buffer.header, SIZEOF_WAVEHDR), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutWrite(handle, &buffer.header, SIZEOF_WAVEHDR), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(handle), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(handle), MMSYSERR_INVALHANDLE);
  }
  MIXERLINE line = layertest::LineRecord();
  EXPECT_EQ(mixerGetLineInfoA(closedMixer, &line, MIXER_OBJECTF_HMIXER), MMSYSERR_INVALHANDLE);
  // This flag makes the call read the same number as a device ID, hence the other error code.
  EXPECT_EQ(mixerGetLineInfoA(closedMixer, &line, MIXER_OBJECTF_MIXER), MMSYSERR_BADDEVICEID)
      << "not a device id either";
  EXPECT_EQ(mixerClose(closedMixer), MMSYSERR_INVALHANDLE);
  // No refused call may have left a prepared or queued flag behind.
  EXPECT_EQ(buffer.header.dwFlags, 0u);
  EXPECT_EQ(mixerGetLineInfoA(mixer, &line, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR)
      << "the open handle still works";
}

// The table is built before any card exists, so each case holds a function that makes its records
// and its call only when the test runs.
struct SizeCase {
  std::string name;
  std::function<MMRESULT()> call;
};

std::ostream& operator<<(std::ostream& out, const SizeCase& c) { return out << c.name; }

// A complete request that the cases then spoil in one place. It asks for two controls, so
// `controls` needs room for two entries, or is null where null is the point. The request just
// borrows the pointer.
MIXERLINECONTROLS ControlsRequest(MIXERCONTROL* controls) {
  MIXERLINECONTROLS request{};
  request.cbStruct = SIZEOF_MIXERLINECONTROLS;
  request.dwLineID = 0xFFFF0000;
  request.cControls = 2;
  request.cbmxctrl = SIZEOF_MIXERCONTROL;
  request.pamxctrl = controls;
  return request;
}

// Each call is fine but for one field; the device, line and control exist.
const SizeCase kSizeCases[] = {
    {"CapsSize",
     [] {
       MIXERCAPS caps{};
       return mixerGetDevCapsA(0, &caps, SIZEOF_MIXERCAPS + 4);
     }},
    {"LineSize",
     [] {
       MIXERLINE line = layertest::LineRecord();
       // The layer expects the SIZEOF_MIXERLINE constant, which need not equal sizeof on this
       // platform. Where they differ, sizeof is the wrong size to send; where they agree, 167 is.
       line.cbStruct = sizeof(MIXERLINE) == SIZEOF_MIXERLINE ? 167 : sizeof(MIXERLINE);
       return mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_DESTINATION);
     }},
    {"NullLine", [] { return mixerGetLineInfoA(0, nullptr, MIXER_GETLINEINFOF_DESTINATION); }},
    {"LineControlsSize",
     [] {
       MIXERCONTROL controls[2];
       MIXERLINECONTROLS request = ControlsRequest(controls);
       request.cbStruct = 28;
       return mixerGetLineControlsA(0, &request, MIXER_GETLINECONTROLSF_ALL);
     }},
    {"ControlSize",
     [] {
       MIXERCONTROL controls[2];
       MIXERLINECONTROLS request = ControlsRequest(controls);
       request.cbmxctrl = 152;
       return mixerGetLineControlsA(0, &request, MIXER_GETLINECONTROLSF_ALL);
     }},
    {"NullControlArray",
     [] {
       MIXERLINECONTROLS request = ControlsRequest(nullptr);
       return mixerGetLineControlsA(0, &request, MIXER_GETLINECONTROLSF_ALL);
     }},
    {"DetailsSize",
     [] {
       LONG value = 0;
       MIXERCONTROLDETAILS details = layertest::Details(1, 1, 0, 4, &value);
       details.cbStruct = 32;
       return mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE);
     }},
    {"DetailEntrySize",
     [] {
       // Two values put real memory behind the entry size of 8, so that the size, 4 in the
       // neighbouring cases, is the one thing wrong.
       LONG value[2] = {};
       MIXERCONTROLDETAILS details = layertest::Details(1, 1, 0, 8, value);
       return mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE);
     }},
    {"NoChannels",
     [] {
       LONG value = 0;
       MIXERCONTROLDETAILS details = layertest::Details(1, 0, 0, 4, &value);
       return mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_VALUE);
     }},
    {"NullDetailBuffer",
     [] {
       MIXERCONTROLDETAILS details = layertest::Details(1, 1, 0, 4, nullptr);
       return mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE);
     }},
    {"NullDetails", [] { return mixerSetControlDetails(0, nullptr, 0); }},
    {"NullCaps", [] { return waveInGetDevCapsA(0, nullptr, SIZEOF_WAVEINCAPS); }},
    {"NullFormat",
     [] {
       HWAVEOUT out = 0;
       return waveOutOpen(&out, WAVE_MAPPER, nullptr, 0, 0, CALLBACK_NULL);
     }},
};

class LayerSizes : public ::testing::TestWithParam<SizeCase> {
 protected:
  testsupport::VirtualCard card{layertest::SmallCard()};
};

TEST_P(LayerSizes, WrongSizeOrNullRecordIsInvalidParameter) {
  EXPECT_EQ(GetParam().call(), MMSYSERR_INVALPARAM);
  // This matters most for the mixerSetControlDetails cases, which could change a control's value
  // before they fail. The whole card is compared with a newly built one, so a change in any other
  // place shows too.
  EXPECT_EQ(card.json().dump(), layertest::SmallCard().dump()) << "nothing was written";
}

INSTANTIATE_TEST_SUITE_P(SmallCard, LayerSizes, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return info.param.name; });

// Takes one header through its life: unprepared, prepared, queued, done, unprepared. Each expected
// code depends on the state left by the step before, so the order cannot be changed.
TEST_F(LayerMisuse, HeadersUsedOutOfTurnAreRefused) {
  Buffer buffer(64);
  Buffer empty(0);
  empty.header.lpData = nullptr;
  EXPECT_EQ(waveInAddBuffer(in, &buffer.header, SIZEOF_WAVEHDR), WAVERR_UNPREPARED);
  EXPECT_EQ(waveOutWrite(out, &buffer.header, SIZEOF_WAVEHDR), WAVERR_UNPREPARED);
  EXPECT_EQ(waveInPrepareHeader(in, &empty.header, SIZEOF_WAVEHDR), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInPrepareHeader(in, &buffer.header, SIZEOF_WAVEHDR - 1), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInPrepareHeader(in, nullptr, SIZEOF_WAVEHDR), MMSYSERR_INVALPARAM);

  ASSERT_EQ(waveInPrepareHeader(in, &buffer.header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInPrepareHeader(in, &buffer.header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR)
      << "twice is fine";
  // Exact equality also shows that the refused calls above set no flag.
  EXPECT_EQ(buffer.header.dwFlags, WHDR_PREPARED);
  // The input is never started, so the buffer stays queued and the next checks do not race with a
  // recording.
  ASSERT_EQ(waveInAddBuffer(in, &buffer.header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  EXPECT_EQ(buffer.header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
  EXPECT_EQ(waveInAddBuffer(in, &buffer.header, SIZEOF_WAVEHDR), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInUnprepareHeader(in, &buffer.header, SIZEOF_WAVEHDR), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInClose(in), WAVERR_STILLPLAYING);

  // Reset gives the queued buffer back as done: the queue flag goes and the prepared flag stays.
  // Unprepare and close, both refused a moment ago, work from here on.
  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  EXPECT_EQ(buffer.header.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(waveInUnprepareHeader(in, &buffer.header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  // Unpreparing takes away the prepared flag alone; the done flag stays.
  EXPECT_EQ(buffer.header.dwFlags, WHDR_DONE);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

}  // namespace
