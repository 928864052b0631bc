// Card files: what a malformed one gets (one message naming the file and
// the problem, and a card with no devices), IDs assigned where the file
// leaves them out, and input signals read from WAV files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/backend_registry.h"
#include "platform/multimedia.h"
#include "platform/virtual/virtual_backend.h"
#include "platform/virtual/wav_file.h"
#include "tests/platform/small_card.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_card.h"

namespace {

using namespace std::chrono_literals;
using platform::virtualcard::CreateFromFile;
using platform::virtualcard::ManualClock;

// The stream closes when the function returns, so the bytes are on disk before the next call opens
// the path. Binary mode keeps WAV samples exact: a sample of value 10 is a newline to a text
// stream. An existing file is replaced, which the foreign-file test below relies on.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A line around one control, to keep the cases short.
std::string CardWithControl(const std::string& control) {
  // The text is spliced between the array's brackets, so a caller may pass two controls parted by
  // a comma, as ControlIdTwice does. The line has 2 channels, which is where the "2 expected (2
  // channels x 1 item)" of ValuesForTooFewChannels comes from.
  return R"({"mixers": [{"destinations": [{"componentType": 4, "channels": 2, "controls": [)" +
         control + "]}]}]}";
}

// One bad card and a fragment of the message it must cause. The fragment is searched for, so it
// may start in the middle of a key path and leave out what follows.
struct MalformedCase {
  const char* name;
  std::string text;
  const char* problem;  // part of the message
};

// GoogleTest prints a parameter through this operator when a case fails, so the output shows the
// case's name and not the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const MalformedCase& c) { return out << c.name; }

// Most cases break one rule in an otherwise acceptable card, so the message can be pinned to one
// key path. Positions and counts follow from the text: `{"mixers": [` is 12 characters, so the
// parser stops at column 13. In ValuesForTooFewItems the flags value 1 makes the control uniform,
// so 1 channel x 2 items wants 2 values even though the line has 2 channels. MissingSignalFile
// stops after the key path and leaves the wording of the reading error open.
const MalformedCase kMalformed[] = {
    {"BadJson", R"({"mixers": [)", "parse error at line 1, column 13"},
    {"NotAnObject", "[]", "expected an object, found array"},
    {"UnknownKey", R"({"mixer": []})", "unknown key \"mixer\""},
    {"UnknownComponentType",
     R"({"mixers": [{"destinations": [{"componentType": "MIXERLINE_COMPONENTTYPE_DST_NOPE"}]}]})",
     "mixers[0].destinations[0].componentType: unknown component type "
     "\"MIXERLINE_COMPONENTTYPE_DST_NOPE\""},
    {"UnknownControlType", CardWithControl(R"({"controlType": "VOLUME"})"),
     "controls[0].controlType: unknown control type \"VOLUME\""},
    {"MissingControlType", CardWithControl(R"({"name": "Volume"})"),
     "controls[0]: missing key \"controlType\""},
    {"ChannelsAsText",
     R"({"mixers": [{"destinations": [{"componentType": 4, "channels": "two"}]}]})",
     "channels: expected a whole number, found \"two\""},
    {"NoChannels", R"({"mixers": [{"destinations": [{"componentType": 4, "channels": 0}]}]})",
     "channels: 0 is out of range (1 to 32)"},
    {"NegativeDeviceCount", R"({"waveIn": {"devices": -1}})",
     "waveIn.devices: -1 is out of range (0 to 64)"},
    {"FractionalMaximum", CardWithControl(R"({"controlType": 0, "maximum": 1.5})"),
     "maximum: expected a whole number, found 1.5"},
    {"MoreControlsThanTheLineSays",
     R"({"mixers": [{"destinations": [{"componentType": 4, "controlCount": 1,
         "controls": [{"controlType": 0}, {"controlType": 0}]}]}]})",
     "destinations[0]: the line says 1 control but lists 2 controls"},
    {"FewerSourcesThanTheLineSays",
     R"({"mixers": [{"destinations": [{"componentType": 4, "sourceCount": 2, "sources": []}]}]})",
     "the line says 2 sources but lists 0 sources"},
    {"ValuesForTooFewChannels",
     CardWithControl(R"({"controlType": "MIXERCONTROL_CONTROLTYPE_VOLUME", "values": [1]})"),
     "values: 1 value given, 2 expected (2 channels x 1 item)"},
    {"ValuesForTooFewItems",
     CardWithControl(R"({"controlType": 1879113729, "flags": 1, "items": ["A", "B"],
                         "values": [1]})"),
     "values: 1 value given, 2 expected (1 channel x 2 items)"},
    {"ItemThatIsNotText", CardWithControl(R"({"controlType": 0, "items": ["A", 2]})"),
     "items[1]: expected a string, found 2"},
    {"ControlIdTwice", CardWithControl(R"({"controlType": 0, "controlId": 3},
                                          {"controlType": 0, "controlId": 3})"),
     "controls[1].controlId: control ID 3 is used twice"},
    {"MinimumAboveMaximum", CardWithControl(R"({"controlType": 0, "minimum": 5, "maximum": 1})"),
     "minimum 5 is above maximum 1"},
    {"MeterOfNothing", CardWithControl(R"({"controlType": 0, "meter": "sideways"})"),
     "meter: expected \"input\" or \"output\", found \"sideways\""},
    {"SourceWithSources",
     R"({"mixers": [{"destinations": [{"componentType": 4, "sources": [
         {"componentType": 4099, "sources": []}]}]}]})",
     "sources[0]: unknown key \"sources\""},
    {"UnknownFaultCall", R"({"faults": [{"call": "waveInOpenA", "result": 1}]})",
     "faults[0].call: unknown call \"waveInOpenA\""},
    {"FaultLimitThatCannotApply",
     R"({"faults": [{"call": "waveOutOpen", "controlId": 1, "result": 1}]})",
     "waveOutOpen cannot be limited by controlId"},
    {"FaultWithoutResult", R"({"faults": [{"call": "waveOutOpen"}]})",
     "faults[0]: missing key \"result\""},
    {"MissingSignalFile", R"({"waveIn": {"signal": {"file": "missing.wav"}}})",
     "waveIn.signal.file: "},
    {"SignalAboveHalfTheRate", R"({"waveIn": {"signal": {"frequency": 20000}}})",
     "frequency: 20000 is out of range"},
};

class MalformedCard : public ::testing::TestWithParam<MalformedCase> {};

// A malformed file must not throw out of CreateFromFile: the backend it returns is still
// installed, and then answers every device count with 0.
TEST_P(MalformedCard, OneMessageNamesFileAndProblemAndTheCardHasNoDevices) {
  testsupport::TempDir folder;
  const std::filesystem::path file = folder.path() / "card.json";
  WriteFile(file, GetParam().text);

  ::testing::internal::CaptureStderr();
  // Creating and installing both happen while stderr is captured, so the message is caught
  // whichever of the two prints it.
  platform::InstallBackend(CreateFromFile(file, std::make_shared<ManualClock>()));
  const std::string message = ::testing::internal::GetCapturedStderr();

  EXPECT_NE(message.find(file.string()), std::string::npos) << message;
  EXPECT_NE(message.find(GetParam().problem), std::string::npos) << message;
  // The first newline must also be the last character, which proves there is exactly one line. An
  // empty message would pass here, since find gives npos and 0 - 1 wraps to the same value; the
  // two searches above rule that out.
  EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
  EXPECT_EQ(mixerGetNumDevs(), 0u);
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
}

// The name becomes part of the test's name, where GoogleTest accepts just letters, digits and
// underscores and wants no duplicates. Names added to the table must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedCard, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CardFile, MissingFileIsReportedLikeAMalformedOne) {
  testsupport::TempDir folder;
  ::testing::internal::CaptureStderr();
  // The folder exists but nothing was written into it, so it is the opening of the file that fails
  // and not the parsing of its text.
  platform::InstallBackend(
      CreateFromFile(folder.path() / "nowhere.json", std::make_shared<ManualClock>()));
  const std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("nowhere.json"), std::string::npos) << message;
  EXPECT_NE(message.find("cannot be read"), std::string::npos) << message;
  EXPECT_EQ(mixerGetNumDevs(), 0u);
}

TEST(CardFile, IdsLeftOutAreAssignedAroundTheOnesGiven) {
  // Destination 0 is given 4294901761, which is 0xFFFF0001, the ID destination 1 would get by its
  // position. Control ID 1 is given on a source that comes after the first control without an ID,
  // so the IDs given have to be gathered from the whole card before the first one is assigned.
  testsupport::VirtualCard card(nlohmann::ordered_json::parse(R"({"mixers": [{"destinations": [
      {"componentType": 4, "lineId": 4294901761,
       "controls": [{"controlType": 0}, {"controlType": 0, "controlId": 2}, {"controlType": 0}],
       "sources": [{"componentType": 4099, "controls": [{"controlType": 0, "controlId": 1}]}]},
      {"componentType": 7, "controls": [{"controlType": 0}]}]}]})"));
  MIXERLINE line{};
  ASSERT_EQ(layertest::GetLine(1, std::nullopt, line), MMSYSERR_NOERROR);
  EXPECT_EQ(line.dwLineID, 0xFFFF0002u) << "0xFFFF0001 is taken by destination 0";
  std::vector<MIXERCONTROL> controls;
  // The count passed must equal the number of controls on the line, 3 here, or the call is
  // refused.
  ASSERT_EQ(layertest::GetControls(0xFFFF0001, 3, controls), MMSYSERR_NOERROR);
  // Trace of the assignment: 1 and 2 are given, so the first control takes 3, the second keeps its
  // own 2, and the third takes 4.
  EXPECT_EQ(controls[0].dwControlID, 3u) << "1 and 2 are taken";
  EXPECT_EQ(controls[1].dwControlID, 2u);
  EXPECT_EQ(controls[2].dwControlID, 4u);
  ASSERT_EQ(layertest::GetControls(0xFFFF0002, 1, controls), MMSYSERR_NOERROR);
  // Numbering runs on across lines and does not restart for each: after 3 and 4 on destination 0,
  // the control of destination 1 gets 5.
  EXPECT_EQ(controls[0].dwControlID, 5u);
}

// A WAV file's header for PCM data.
std::string WavHeader(int channels, int rate, int bits, std::size_t dataSize) {
  // WAV numbers are little-endian, so the low byte goes first and each cast to char keeps the
  // lowest 8 bits. 22050 is 0x5622 and becomes the bytes 22 56 00 00.
  auto u32 = [](std::uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // Bytes in one frame, meaning one sample for every channel: 2 channels of 16 bits give 4.
  // Multiplied by the rate it is also the bytes per second field.
  const int align = channels * bits / 8;
  // The RIFF size counts what follows its own first 8 bytes. The header is 44 bytes long, so that
  // is 36 plus the data. The 16 is the length of the PCM format block, and the 1 after it is the
  // PCM tag.
  return "RIFF" + u32(static_cast<std::uint32_t>(36 + dataSize)) + "WAVEfmt " + u32(16) + u16(1) +
         u16(static_cast<std::uint16_t>(channels)) + u32(rate) + u32(rate * align) +
         u16(static_cast<std::uint16_t>(align)) + u16(static_cast<std::uint16_t>(bits)) + "data" +
         u32(static_cast<std::uint32_t>(dataSize));
}

TEST(CardFile, InputPlaysARecordingFromTheCardsFolderOverAndOver) {
  testsupport::TempDir folder;
  std::string samples;
  // Samples run from 100 to 199, so each position in the recording has its own value and a skipped
  // or repeated sample shows. Values above 127 may turn negative in a char; Buffer::at casts them
  // back.
  for (int i = 0; i < 100; ++i) samples += static_cast<char>(100 + i);
  WriteFile(folder.path() / "voice.wav", WavHeader(1, 22050, 8, samples.size()) + samples);
  // The signal is named without a folder, so it has to be looked up beside card.json and not in
  // the test's working directory.
  WriteFile(folder.path() / "card.json",
            R"({"waveIn": {"devices": 1, "signal": {"file": "voice.wav"}}})");
  // The test keeps its own pointer to the clock because it must move the time after the backend
  // has been given it.
  auto clock = std::make_shared<ManualClock>();
  platform::InstallBackend(CreateFromFile(folder.path() / "card.json", clock));

  const WAVEFORMATEX format = layertest::CardFormat();
  HWAVEIN in = 0;
  ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // 250 bytes are two and a half passes through the 100-sample recording, so the wrap to its start
  // is crossed twice.
  layertest::Buffer buffer(250);
  // The order is fixed: a header must be prepared before it can be queued. Queuing it before the
  // start lets the recording begin at the first byte of the buffer.
  ASSERT_EQ(waveInPrepareHeader(in, &buffer.header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(in, &buffer.header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  // At 22050 bytes a second, 250 bytes take about 11.3 ms, so 20 ms is enough to fill the buffer.
  clock->advance(20ms);
  ASSERT_TRUE(buffer.done());
  for (int i = 0; i < 250; ++i) ASSERT_EQ(buffer.at(i), 100 + i % 100) << i;
  ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

TEST(WavFile, SixteenBitStereoAtAnotherRateIsConvertedToTheCardsFormat) {
  testsupport::TempDir folder;
  // 44100 Hz stereo: frame k holds left = right = k * 256 - 32768 (k < 256).
  std::string data;
  for (int k = 0; k < 256; ++k) {
    // Just the high byte varies: k = 0 gives 0x8000, k = 1 gives 0x8100, k = 128 gives 0x0000.
    // Moved to unsigned 8-bit sound with its middle at 128, frame k becomes the value k.
    const auto v = static_cast<std::uint16_t>(k * 256 - 32768);
    const std::string sample{char(v), char(v >> 8)};
    // The sample is written twice, left then right. With both channels equal, mixing them to mono
    // leaves the value as it was.
    data += sample + sample;
  }
  WriteFile(folder.path() / "in.wav", WavHeader(2, 44100, 16, data.size()) + data);
  const auto sound = platform::virtualcard::ReadWav(folder.path() / "in.wav");
  ASSERT_EQ(sound.samples.size(), 128u) << "half as many samples at half the rate";
  // Halving the rate takes two frames for each output sample, so sample i stands at frame 2 * i
  // and has that value: sample 100 is 200.
  for (int i = 0; i < 128; ++i) ASSERT_EQ(sound.samples[i], 2 * i) << i;
}

TEST(WavFile, RecordFileIsAppendedToAcrossOpensButAForeignOneIsLeftAlone) {
  testsupport::TempDir folder;
  const std::filesystem::path record = folder.path() / "out.wav";
  const std::uint8_t first[] = {1, 2, 3};
  const std::uint8_t second[] = {4, 5};
  platform::virtualcard::AppendWav(record, first);
  platform::virtualcard::AppendWav(record, second);
  EXPECT_EQ(platform::virtualcard::ReadWav(record).samples,
            (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  // A single 44-byte header for both appends, so the second call must have extended the data and
  // its sizes in place. The odd length of 5 gets no padding byte.
  EXPECT_EQ(std::filesystem::file_size(record), 44u + 5u);

  // A valid WAV file, but at 44100 Hz where the card records at 22050. Appending would mix two
  // rates under one header, so AppendWav must throw and leave the length as it was.
  const std::string foreign = WavHeader(1, 44100, 8, 2) + "ab";
  WriteFile(record, foreign);
  EXPECT_THROW(platform::virtualcard::AppendWav(record, first), std::runtime_error);
  EXPECT_EQ(std::filesystem::file_size(record), foreign.size());
}

}  // namespace

namespace {

// The full example of docs/virtual-card.md is a card that loads.
TEST(CardFile, TheDocumentedExampleLoads) {
  // VELMORA_SOURCE_DIR has to be defined by the build, so the document is found whatever folder
  // the tests run in.
  std::ifstream doc(std::filesystem::path(VELMORA_SOURCE_DIR) / "docs" / "virtual-card.md");
  const std::string text{std::istreambuf_iterator<char>(doc), std::istreambuf_iterator<char>()};
  const auto begin = text.find("```json\n");
  ASSERT_NE(begin, std::string::npos);
  // The opening fence with its newline is 8 characters, so begin + 8 is the first byte of the
  // JSON. Searching from there keeps the opening fence from being taken for the closing one.
  const auto end = text.find("```", begin + 8);
  testsupport::TempDir folder;
  WriteFile(folder.path() / "card.json", text.substr(begin + 8, end - begin - 8));
  ::testing::internal::CaptureStderr();
  platform::InstallBackend(
      CreateFromFile(folder.path() / "card.json", std::make_shared<ManualClock>()));
  // Nothing at all may be printed, so a problem reported for the example fails here even if the
  // device counts below would still be right.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(mixerGetNumDevs(), 1u);
  EXPECT_EQ(waveInGetNumDevs(), 1u);
}

}  // namespace
