// Faults of the virtual card: each faultable call answers the result the
// card file gives it, only for the device, line, control or query named,
// and a refused call changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/multimedia.h"
#include "tests/platform/small_card.h"
#include "tests/support/virtual_card.h"

namespace {

using layertest::Buffer;
using layertest::CardFormat;
using layertest::GetControls;
using layertest::GetLine;
using layertest::GetValues;
using layertest::SetValues;

// The fault text is placed between array brackets, so it may hold several entries parted by
// commas, as StartAndResets does. The check runs once the card with that fault has been set up.
struct FaultCase {
  std::string name;
  const char* fault;  // one entry of "faults"
  // Runs on a card with that fault; checks the faulted call and its neighbours.
  std::function<void()> check;
};

// Shows the name in failure output, since neither the function nor the struct as a whole prints
// usefully.
std::ostream& operator<<(std::ostream& out, const FaultCase& c) { return out << c.name; }

// Also serves as a check that opening the input is not faulted. It uses EXPECT because ASSERT
// needs a function returning void; if opening fails, the handle returned stays 0.
HWAVEIN OpenIn() {
  const WAVEFORMATEX format = CardFormat();
  HWAVEIN in = 0;
  EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  return in;
}

// The output counterpart, with its own built-in check that the open succeeds.
HWAVEOUT OpenOut() {
  const WAVEFORMATEX format = CardFormat();
  HWAVEOUT out = 0;
  EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  return out;
}

// Most checks come in pairs: the call the fault names gives the fault's number, and a near
// neighbour still succeeds or keeps its value. The neighbour proves the limit; without it, a fault
// applied too widely would pass.
const FaultCase kCases[] = {
    {"DeviceCounts", R"({"call": "mixerGetNumDevs", "result": 0})",
     [] { EXPECT_EQ(mixerGetNumDevs(), 0u); }},
    {"WaveCounts", R"({"call": "waveOutGetNumDevs", "result": 3})",
     [] {
       // For a call that returns a count, the result is the count itself and not an error code:
       // the card has one output device, yet 3 is answered.
       EXPECT_EQ(waveOutGetNumDevs(), 3u);
       EXPECT_EQ(waveInGetNumDevs(), 1u);
     }},
    {"MixerOpen", R"({"call": "mixerOpen", "result": 4})",
     [] {
       HMIXER mixer = 0;
       EXPECT_EQ(mixerOpen(&mixer, 0, 0, 0, CALLBACK_NULL), 4u);
     }},
    {"MixerCaps", R"({"call": "mixerGetDevCapsA", "result": 6})",
     [] {
       MIXERCAPS caps{};
       EXPECT_EQ(mixerGetDevCapsA(0, &caps, SIZEOF_MIXERCAPS), 6u);
     }},
    {"LineInfoOfOneSource",
     R"({"call": "mixerGetLineInfoA", "destination": 1, "source": 0, "result": 1})",
     [] {
       MIXERLINE line{};
       // The 0 is source index 0, not "no source": it fills the optional, so GetLine asks for a
       // source. std::nullopt asks for the destination itself.
       EXPECT_EQ(GetLine(1, 0, line), 1u);
       EXPECT_EQ(GetLine(1, std::nullopt, line), 0u);
       EXPECT_EQ(GetLine(0, 0, line), 0u);
       line = layertest::LineRecord();
       // 0x00020000 is source 0 of destination 1, from 0x10000 * (1 + 1) + 0. The query carries no
       // destination or source, so the fault has to be matched against the line found, not against
       // the fields passed in.
       line.dwLineID = 0x00020000;
       EXPECT_EQ(mixerGetLineInfoA(0, &line, MIXER_GETLINEINFOF_LINEID), 1u) << "found by ID";
     }},
    {"LineInfoOfADestinationAndItsSources",
     R"({"call": "mixerGetLineInfoA", "destination": 1, "result": 1})",
     [] {
       MIXERLINE line{};
       EXPECT_EQ(GetLine(1, std::nullopt, line), 1u);
       // With no source named, the limit covers the destination and the sources below it.
       EXPECT_EQ(GetLine(1, 0, line), 1u);
       EXPECT_EQ(GetLine(0, std::nullopt, line), 0u);
     }},
    {"LineInfoOfSourceQueriesOnly", R"({"call": "mixerGetLineInfoA", "flags": 1, "result": 11})",
     [] {
       MIXERLINE line{};
       EXPECT_EQ(GetLine(0, std::nullopt, line), 0u);
       // GetLine passes MIXER_GETLINEINFOF_SOURCE, which is 1, when a source is given. That
       // matches the fault's flags, while the destination query above has flags 0.
       EXPECT_EQ(GetLine(0, 0, line), 11u);
     }},
    {"LineControlsOfOneSource",
     R"({"call": "mixerGetLineControlsA", "destination": 0, "source": 0, "result": 1})",
     [] {
       std::vector<MIXERCONTROL> controls;
       // The counts are the real ones, 1 control on the source and 2 on the destination. With a
       // wrong count the neighbour would be refused for that reason and prove nothing about the
       // fault.
       EXPECT_EQ(GetControls(0x00010000, 1, controls), 1u);
       EXPECT_EQ(GetControls(0xFFFF0000, 2, controls), 0u);
     }},
    {"ValueReadOfOneControl",
     R"({"call": "mixerGetControlDetailsA", "controlId": 1, "result": 1025})",
     [] {
       MMRESULT result = 0;
       GetValues(1, 1, 0, &result);
       EXPECT_EQ(result, 1025u);
       GetValues(6, 1, 0, &result);
       EXPECT_EQ(result, 0u);
     }},
    {"ListTextsOnly", R"({"call": "mixerGetControlDetailsA", "flags": 1, "result": 1})",
     [] {
       // One channel with two items needs two entries, as the call writes channels x items texts
       // into the buffer.
       std::vector<MIXERCONTROLDETAILS_LISTTEXT> texts(2);
       MIXERCONTROLDETAILS details =
           layertest::Details(4, 1, 2, SIZEOF_MIXERCONTROLDETAILS_LISTTEXT, texts.data());
       EXPECT_EQ(mixerGetControlDetailsA(0, &details, MIXER_GETCONTROLDETAILSF_LISTTEXT), 1u);
       // Starts at 1 so that the 0 expected below must have come from the call.
       MMRESULT result = 1;
       GetValues(4, 1, 2, &result);
       EXPECT_EQ(result, 0u);
     }},
    {"ValueWriteOfOneControlChangesNothing",
     R"({"call": "mixerSetControlDetails", "controlId": 6, "result": 1026})",
     [] {
       EXPECT_EQ(SetValues(6, 1, 0, {1}), 1026u);
       // Reading is a different call and is not faulted, so it can show that the refused write
       // left the card's 12345 in place.
       EXPECT_EQ(GetValues(6, 1, 0), std::vector<LONG>{12345});
       EXPECT_EQ(SetValues(1, 1, 0, {1}), 0u);
     }},
    {"WritesUnderOneDestination",
     R"({"call": "mixerSetControlDetails", "destination": 1, "result": 1})",
     [] {
       // Control 6 sits on source 0 of destination 1, control 4 on destination 1 itself, and
       // control 2 on destination 0, which covers both sides of the limit.
       EXPECT_EQ(SetValues(6, 1, 0, {1}), 1u) << "a source's control under destination 1";
       EXPECT_EQ(SetValues(4, 1, 2, {0, 1}), 1u);
       EXPECT_EQ(SetValues(2, 1, 0, {0}), 0u);
     }},
    {"WaveInOpen", R"({"call": "waveInOpen", "result": 6})",
     [] {
       const WAVEFORMATEX format = CardFormat();
       HWAVEIN in = 0;
       EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), 6u);
       // A refused open must not write a handle. The OpenOut that follows checks by itself that
       // the other direction still opens.
       EXPECT_EQ(in, 0u);
       OpenOut();
     }},
    {"WaveOutBusy", R"({"call": "waveOutOpen", "result": 4})",
     [] {
       const WAVEFORMATEX format = CardFormat();
       HWAVEOUT out = 0;
       EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
       OpenIn();
     }},
    {"WaveCapsByIdAndByHandle", R"({"call": "waveInGetDevCapsA", "result": 2})",
     [] {
       WAVEINCAPS caps{};
       EXPECT_EQ(waveInGetDevCapsA(0, &caps, SIZEOF_WAVEINCAPS), 2u);
       // The same call accepts a device ID or an open handle, and the fault has to apply to both.
       // Opening succeeds here because just the caps call is faulted.
       EXPECT_EQ(waveInGetDevCapsA(OpenIn(), &caps, SIZEOF_WAVEINCAPS), 2u);
       WAVEOUTCAPS outCaps{};
       EXPECT_EQ(waveOutGetDevCapsA(OpenOut(), &outCaps, SIZEOF_WAVEOUTCAPS), 0u);
       EXPECT_STREQ(outCaps.szPname, "Virtual Wave Out");
     }},
    {"InputPrepare", R"({"call": "waveInPrepareHeader", "result": 7})",
     [] {
       Buffer buffer(64);
       EXPECT_EQ(waveInPrepareHeader(OpenIn(), &buffer.header, SIZEOF_WAVEHDR), 7u);
       // A refused prepare leaves no flag behind, so the same untouched header can then be
       // prepared for output.
       EXPECT_EQ(buffer.header.dwFlags, 0u);
       EXPECT_EQ(waveOutPrepareHeader(OpenOut(), &buffer.header, SIZEOF_WAVEHDR), 0u);
     }},
    {"OutputPrepare", R"({"call": "waveOutPrepareHeader", "result": 7})",
     [] {
       Buffer buffer(64);
       EXPECT_EQ(waveOutPrepareHeader(OpenOut(), &buffer.header, SIZEOF_WAVEHDR), 7u);
       EXPECT_EQ(buffer.header.dwFlags, 0u);
     }},
    {"AddBufferLeavesTheHeaderOutOfTheQueue", R"({"call": "waveInAddBuffer", "result": 11})",
     [] {
       Buffer buffer(64);
       const HWAVEIN in = OpenIn();
       ASSERT_EQ(waveInPrepareHeader(in, &buffer.header, SIZEOF_WAVEHDR), 0u);
       EXPECT_EQ(waveInAddBuffer(in, &buffer.header, SIZEOF_WAVEHDR), 11u);
       // Equality with WHDR_PREPARED, not a test of one bit, shows that WHDR_INQUEUE was never
       // left set. Closing then succeeds because no buffer is waiting.
       EXPECT_EQ(buffer.header.dwFlags, WHDR_PREPARED);
       EXPECT_EQ(waveInClose(in), 0u) << "nothing queued";
     }},
    {"Write", R"({"call": "waveOutWrite", "device": 0, "result": 1})",
     [] {
       Buffer buffer(64);
       const HWAVEOUT out = OpenOut();
       ASSERT_EQ(waveOutPrepareHeader(out, &buffer.header, SIZEOF_WAVEHDR), 0u);
       EXPECT_EQ(waveOutWrite(out, &buffer.header, SIZEOF_WAVEHDR), 1u);
       // The header stays prepared but neither queued nor done, just as it was before the write.
       EXPECT_EQ(buffer.header.dwFlags, WHDR_PREPARED);
     }},
    {"StartAndResets",
     R"({"call": "waveInStart", "result": 1}, {"call": "waveOutReset", "result": 5})",
     [] {
       // Two faults on one card: each call must find its own entry, so the results differ.
       EXPECT_EQ(waveInStart(OpenIn()), 1u);
       EXPECT_EQ(waveOutReset(OpenOut()), 5u);
     }},
    {"OnlyTheNamedDevice", R"({"call": "waveOutOpen", "device": 1, "result": 4})",
     [] {
       // The small card has one output device: device 0 is not limited.
       OpenOut();
     }},
};

class VirtualFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(VirtualFaults, CallAnswersTheFaultsResult) {
  nlohmann::ordered_json card = layertest::SmallCard();
  // The brackets turn the case's text into an array. SmallCard returns a fresh object, so adding
  // the key does not touch other cases.
  card["faults"] = nlohmann::ordered_json::parse(std::string("[") + GetParam().fault + "]");
  // Built before the check and kept alive until the end of the test, so every call in the check
  // runs on this card.
  testsupport::VirtualCard virtualCard(card);
  GetParam().check();
}

// The names are used as test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(SmallCard, VirtualFaults, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
