// Card files that once went wrong, and the fuzzer's seed cards, replayed in
// the ordinary test build: each loads (or is refused) and takes the whole
// round of mixer and wave calls without a crash or a sanitizer report.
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

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(VELMORA_FUZZ_CORPUS))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

class CorpusTest : public ::testing::TestWithParam<fs::path> {};

TEST_P(CorpusTest, TakesTheFuzzersRoundOfCalls) {
  std::ifstream in(GetParam(), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ::testing::internal::CaptureStderr();
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  ::testing::internal::GetCapturedStderr();
}

INSTANTIATE_TEST_SUITE_P(Seeds, CorpusTest, ::testing::ValuesIn(CorpusFiles()),
                         [](const auto& info) {
                           std::string name = info.param.stem().string();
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
