// The result codes the back end returns for the server's errors, and the
// words the server used, which the layer shows as the codes' error texts.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/multimedia.h"

namespace platform::pulse {

// The code for a PA_ERR_* value: MMSYSERR_ALLOCATED when the server says
// busy, MMSYSERR_NODRIVER when the server or the stream is gone, otherwise
// MMSYSERR_ERROR. Codes the layer gives for its own checks (bad handles,
// device ids, parameters) are left to it, so that their texts stay its own.
MMRESULT CodeFor(int serverError);

class ErrorTexts {
 public:
  // Keeps `text` as the error text of `code` and returns `code`.
  MMRESULT record(MMRESULT code, std::string text);
  // Records what the server said about `what` ("opening the playback
  // stream", ...) and returns the matching code.
  MMRESULT fromServer(int serverError, std::string_view what);
  // The text of the latest failure when it had this code; empty otherwise,
  // so that an older failure's words never explain a newer one.
  std::string textFor(MMRESULT code) const;

 private:
  mutable std::mutex mutex_;
  MMRESULT code_ = MMSYSERR_NOERROR;
  std::string text_;
};

}  // namespace platform::pulse
