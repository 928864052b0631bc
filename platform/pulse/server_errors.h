// The result codes the back end returns for the server's errors, and the
// words the server used, which the layer shows as the codes' error texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/multimedia.h"

namespace platform::pulse {

// The code for a PA_ERR_* value: MMSYSERR_ALLOCATED when the server says
// busy, MMSYSERR_NODRIVER when the server or the stream is gone, otherwise
// MMSYSERR_ERROR. Codes the layer gives for its own checks (bad handles,
// device ids, parameters) are left to it, so that their texts stay its own.
MMRESULT CodeFor(int serverError);

// The latest failure is kept for each thread on its own, as errno is: the
// layer asks for a code's text on the thread that got the code, and a
// failure on another thread (the server's, or the one that looks for a lost
// server) never answers for it.
class ErrorTexts {
 public:
  ErrorTexts();
  ErrorTexts(const ErrorTexts&) = delete;
  ErrorTexts& operator=(const ErrorTexts&) = delete;

  // Keeps `text` as the error text of `code` and returns `code`.
  MMRESULT record(MMRESULT code, std::string text);
  // Records what the server said about `what` ("opening the playback
  // stream", ...) and returns the matching code.
  MMRESULT fromServer(int serverError, std::string_view what);
  // The text of the calling thread's latest failure here when it had this
  // code; empty otherwise, so that an older failure's words never explain a
  // newer one.
  std::string textFor(MMRESULT code) const;

 private:
  // Tells this set's failures from those of an earlier back end that the
  // same thread used.
  const std::uint64_t id_;
};

}  // namespace platform::pulse
