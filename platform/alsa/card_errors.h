// The result codes the back end returns for ALSA's errors, and ALSA's own
// words for them, which the layer shows as the codes' error texts.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/multimedia.h"

namespace platform::alsa {

// The code for a negative errno from alsa-lib: MMSYSERR_ALLOCATED for a
// busy device, MMSYSERR_NODRIVER for a device that is gone or missing,
// MMSYSERR_NOMEM, otherwise MMSYSERR_ERROR.
MMRESULT CodeFor(int error);

class ErrorTexts {
 public:
  // Records what ALSA said about `what` ("to open the playback device",
  // ...) and returns the matching code; 0 for an error of 0 or more.
  MMRESULT fromAlsa(int error, std::string_view what);
  // The text of the latest failure when it had this code; empty otherwise.
  std::string textFor(MMRESULT code) const;

 private:
  mutable std::mutex mutex_;
  MMRESULT code_ = MMSYSERR_NOERROR;
  std::string text_;
};

}  // namespace platform::alsa
