// A sound server that goes away while the program runs: queued buffers come
// back done instead of being waited for forever, every later call answers
// with an error whose text says what happened, on the thread that got it,
// and a question left unanswered does not keep the back end's loop awake.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend_registry.h"
#include "platform/heard_level.h"
#include "platform/multimedia.h"
#include "platform/null_backend.h"
#include "platform/piece_gauge.h"
#include "platform/pulse/pulse_backend.h"
#include "platform/pulse/sample_convert.h"
#include "platform/pulse/server_errors.h"
#include "platform/pulse/server_session.h"
#include "platform/pulse/wave_out.h"
#include "tests/pulse/own_server.h"
#include "tests/pulse/server_witness.h"

namespace pulse_test {
namespace {

TEST(PulseServerGone, QueuedBuffersComeBackAndCallsFail) {
  if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no private sound server";
  OwnServer own;
  ASSERT_TRUE(own.ok());
  std::unique_ptr<platform::Backend> backend = platform::pulse::Connect();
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
  // The same failure on another thread, in its own words, leaves this
  // thread's text as it was.
  std::thread([in] {
    EXPECT_EQ(waveInStart(in), MMSYSERR_NODRIVER);
    char theirs[200];
    ASSERT_EQ(waveInGetErrorTextA(MMSYSERR_NODRIVER, theirs, sizeof theirs), MMSYSERR_NOERROR);
    EXPECT_NE(std::string(theirs).find("to start recording"), std::string::npos) << theirs;
  }).join();
  char text[200];
  ASSERT_EQ(waveInGetErrorTextA(result, text, sizeof text), MMSYSERR_NOERROR);
  EXPECT_NE(std::string(text).find("The sound server failed to describe itself"), std::string::npos)
      << text;
  EXPECT_NE(waveInStart(in), MMSYSERR_NOERROR);

  EXPECT_EQ(waveInUnprepareHeader(in, &header, SIZEOF_WAVEHDR), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  platform::InstallBackend(platform::CreateNullBackend());
}

// The playback asks the server for its play position while it has headers
// queued, and the loop reads at once until the answer comes. When the
// stream fails first, libpulse cancels the question without answering it:
// the loop must go back to leaving its reading to the program's ticks.
TEST(PulseServerGone, AQuestionCancelledWithItsStreamLetsTheLoopRestAgain) {
  using namespace platform::pulse;
  if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "no private sound server";
  OwnServer own;
  ASSERT_TRUE(own.ok());
  std::unique_ptr<Session> session = Session::Open("velmora-test", ReplyDeadline());
  ASSERT_TRUE(session);
  Connection& connection = *session->connection;
  ErrorTexts errors;
  std::atomic<bool> inUse{false};
  platform::RecordingHold held;
  platform::PieceGauge pieces;
  platform::HeardLevel heard;
  StreamFormat format;
  ASSERT_TRUE(StreamFormatOf(WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0}, format));
  {
    WaveOut out(connection, session->cache, errors, inUse, held, pieces, heard);
    ASSERT_EQ(out.open(format), MMSYSERR_NOERROR);
    std::vector<char> sound(44100);
    WAVEHDR header{};
    header.lpData = sound.data();
    header.dwBufferLength = static_cast<DWORD>(sound.size());
    header.dwFlags = WHDR_PREPARED | WHDR_INQUEUE;  // as the layer queues it

    // A paused server leaves the question unanswered.
    own.Pause();
    ASSERT_EQ(out.write(&header), MMSYSERR_NOERROR);
    ASSERT_TRUE(Eventually([&] { return connection.loop().eager(); }));
    own.Kill();
    ASSERT_TRUE(Eventually([&] { return !connection.connected(); }));
    EXPECT_TRUE(Eventually([&] { return !connection.loop().eager(); }))
        << "the cancelled question still holds the loop eager";
    EXPECT_TRUE(Eventually([&] { return (header.dwFlags & WHDR_DONE) != 0; }));
  }
}

}  // namespace
}  // namespace pulse_test
