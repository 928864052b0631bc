// The result codes the back end returns for the server's errors, and the
// words the server used, which the layer shows as the codes' error texts.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/multimedia.h"

namespace platform::pulse {

// The code for a PA_ERR_* value: MMSYSERR_ALLOCATED when the server says
// busy, MMSYSERR_NODRIVER when the connection is gone, and so on.
MMRESULT CodeFor(int serverError);

class ErrorTexts {
 public:
  // Keeps `text` as the error text of `code` and returns `code`.
  MMRESULT record(MMRESULT code, std::string text);
  // Records what the server said about `what` ("opening the playback
  // stream", ...) and returns the matching code.
  MMRESULT fromServer(int serverError, std::string_view what);
  // The text last recorded for `code`; empty when there is none.
  std::string textFor(MMRESULT code) const;

 private:
  mutable std::mutex mutex_;
  std::map<MMRESULT, std::string> texts_;
};

}  // namespace platform::pulse
