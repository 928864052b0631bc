// A sound server that goes away while the program runs: queued buffers come
// back done instead of being waited for forever, and every later call
// answers with an error whose text says what happened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend_registry.h"
#include "platform/multimedia.h"
#include "platform/null_backend.h"
#include "platform/pulse/pulse_backend.h"
#include "tests/pulse/server_witness.h"

namespace pulse_test {
namespace {

// A second private server of its own, so that stopping it leaves the one
// the other tests share alone.
class OwnServer {
 public:
  OwnServer() {
    const std::string script = std::string(VELMORA_SOURCE_DIR) + "/scripts/private-pulse.sh";
    folder_ = std::filesystem::temp_directory_path() /
              ("velmora-pulse-gone-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    command_ = "VELMORA_PULSE_DIR=" + folder_.string() + " " + script;
    ok_ = std::system((command_ + " start >/dev/null").c_str()) == 0;
  }
  ~OwnServer() { Stop(); }
  bool ok() const { return ok_; }
  std::string server() const { return "unix:" + (folder_ / "runtime" / "native").string(); }
  void Stop() {
    if (ok_) std::system((command_ + " stop").c_str());
    ok_ = false;
  }

 private:
  std::filesystem::path folder_;
  std::string command_;
  bool ok_ = false;
};

TEST(PulseServerGone, QueuedBuffersComeBackAndCallsFail) {
  if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no private sound server";
  const std::string shared = std::getenv("PULSE_SERVER");
  OwnServer own;
  ASSERT_TRUE(own.ok());
  setenv("PULSE_SERVER", own.server().c_str(), 1);
  std::unique_ptr<platform::Backend> backend = platform::pulse::Connect();
  setenv("PULSE_SERVER", shared.c_str(), 1);
  ASSERT_TRUE(backend);
  platform::InstallBackend(std::move(backend));

  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
  HWAVEIN in = 0;
  ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<char> block(65536);
  WAVEHDR header{};
  header.lpData = block.data();
  header.dwBufferLength = static_cast<DWORD>(block.size());
  ASSERT_EQ(waveInPrepareHeader(in, &header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(in, &header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);

  own.Stop();
  EXPECT_TRUE(Eventually([&] { return (header.dwFlags & WHDR_DONE) != 0; }));
  EXPECT_EQ(header.dwFlags & WHDR_INQUEUE, 0u);

  MIXERCAPS caps{};
  const MMRESULT result = mixerGetDevCapsA(0, &caps, SIZEOF_MIXERCAPS);
  EXPECT_EQ(result, MMSYSERR_NODRIVER);
  char text[200];
  ASSERT_EQ(waveInGetErrorTextA(result, text, sizeof text), MMSYSERR_NOERROR);
  EXPECT_NE(std::string(text).find("The sound server failed"), std::string::npos) << text;
  EXPECT_NE(waveInStart(in), MMSYSERR_NOERROR);

  EXPECT_EQ(waveInUnprepareHeader(in, &header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  platform::InstallBackend(platform::CreateNullBackend());
}

}  // namespace
}  // namespace pulse_test
