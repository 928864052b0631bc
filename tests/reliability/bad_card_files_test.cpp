// Card files that once went wrong, and the fuzzer's seed cards, replayed in
// the ordinary test build: each loads with the devices it describes or is
// refused with its message, and takes the whole round of mixer and wave
// calls without a crash or a sanitizer report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/backend_registry.h"
#include "platform/multimedia.h"
#include "platform/virtual/clock.h"
#include "platform/virtual/virtual_backend.h"
#include "tests/support/temp_dir.h"

// The fuzz target's one round (tests/fuzz/card_fuzz.cpp).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// What each seed card is: loaded with its devices, or refused with a
// message (and then no devices at all).
struct Seed {
  const char* file;
  const char* refusal;  // part of the one message on standard error; null: none
  UINT mixers, waveIns, waveOuts;
};
void PrintTo(const Seed& seed, std::ostream* os) { *os << seed.file; }

const Seed kSeeds[] = {
    {"built-in.json", nullptr, 1, 1, 1},
    // Its fault makes the mixer count answer 3.
    {"edge-ids-faults.json", nullptr, 3, 0, 0},
    {"empty.json", nullptr, 0, 0, 0},
    {"full-example.json", nullptr, 1, 1, 1},
    {"no-destinations.json", nullptr, 1, 0, 0},
    {"no-faults.json", nullptr, 1, 1, 1},
    {"no-mixer.json", nullptr, 0, 1, 0},
    {"not-json.txt", "parse error at line 1, column 28", 0, 0, 0},
    {"odd-names.json", nullptr, 1, 0, 0},
    {"stereo-selector.json", nullptr, 1, 2, 1},
    {"truncated.json", "parse error at line 1, column 701", 0, 0, 0},
};

TEST(CorpusTable, NamesEverySeed) {
  std::vector<std::string> files, named;
  for (const auto& entry : fs::directory_iterator(VELMORA_FUZZ_CORPUS))
    files.push_back(entry.path().filename().string());
  for (const Seed& seed : kSeeds) named.emplace_back(seed.file);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, named);
}

class CorpusTest : public ::testing::TestWithParam<Seed> {
 protected:
  std::string bytes() const {
    std::ifstream in(fs::path(VELMORA_FUZZ_CORPUS) / GetParam().file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_P(CorpusTest, LoadsOrIsRefusedWithItsMessage) {
  const Seed& seed = GetParam();
  testsupport::TempDir folder;
  const fs::path card = folder.path() / "card.json";
  std::ofstream(card, std::ios::binary) << bytes();

  ::testing::internal::CaptureStderr();
  const auto backend = platform::virtualcard::CreateFromFile(
      card, std::make_shared<platform::virtualcard::ManualClock>());
  const std::string said = ::testing::internal::GetCapturedStderr();

  if (seed.refusal == nullptr) {
    EXPECT_EQ(said, "");
  } else {
    EXPECT_THAT(said, HasSubstr(seed.refusal));
    EXPECT_THAT(said, HasSubstr("(the card offers no devices)"));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
  EXPECT_EQ(backend->mixerCount(), seed.mixers);
  EXPECT_EQ(backend->waveInCount(), seed.waveIns);
  EXPECT_EQ(backend->waveOutCount(), seed.waveOuts);
}

TEST_P(CorpusTest, TakesTheFuzzersRoundOfCalls) {
  const std::string card = bytes();
  ::testing::internal::CaptureStderr();
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(card.data()), card.size());
  ::testing::internal::GetCapturedStderr();
}

INSTANTIATE_TEST_SUITE_P(Seeds, CorpusTest, ::testing::ValuesIn(kSeeds), [](const auto& info) {
  std::string name = fs::path(info.param.file).stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// A signal "file" that is no regular file: a device that never ends, a named
// pipe nobody writes into, a folder. The card is refused at once with a
// message, instead of reading for ever or waiting for a writer.
TEST(SignalFileTest, OnlyARegularFileIsRead) {
  testsupport::TempDir folder;
  ASSERT_EQ(::mkfifo((folder.path() / "pipe.wav").c_str(), 0600), 0);
  fs::create_directory(folder.path() / "folder.wav");
  const fs::path card = folder.path() / "card.json";

  for (const std::string file : {"/dev/zero", "pipe.wav", "folder.wav"}) {
    std::ofstream(card) << R"({"waveIn": {"signal": {"file": ")" << file << R"("}}})";
    ::testing::internal::CaptureStderr();
    platform::InstallBackend(platform::virtualcard::CreateFromFile(
        card, std::make_shared<platform::virtualcard::ManualClock>()));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, HasSubstr("waveIn.signal.file")) << file;
    EXPECT_EQ(waveInGetNumDevs(), 0u) << file;
  }
}

}  // namespace
