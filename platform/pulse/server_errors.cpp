#include "platform/pulse/server_errors.h"

#include <pulse/def.h>
#include <pulse/error.h>

namespace platform::pulse {

MMRESULT CodeFor(int serverError) {
  switch (serverError) {
    case PA_OK:
      return MMSYSERR_NOERROR;
    case PA_ERR_BUSY:
      return MMSYSERR_ALLOCATED;
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_KILLED:
    case PA_ERR_NOENTITY:
      return MMSYSERR_NODRIVER;
    default:
      return MMSYSERR_ERROR;
  }
}

MMRESULT ErrorTexts::record(MMRESULT code, std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  code_ = code;
  text_ = std::move(text);
  return code;
}

MMRESULT ErrorTexts::fromServer(int serverError, std::string_view what) {
  const MMRESULT code = CodeFor(serverError);
  if (code == MMSYSERR_NOERROR) return code;
  std::string text = "The sound server failed ";
  text += what;
  text += ": ";
  text += serverError == PA_ERR_TIMEOUT ? "it did not answer in time" : pa_strerror(serverError);
  text += ".";
  return record(code, std::move(text));
}

std::string ErrorTexts::textFor(MMRESULT code) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return code == code_ ? text_ : std::string{};
}

}  // namespace platform::pulse
