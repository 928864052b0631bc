/*
 * Maps negative errno values to result codes and keeps the latest failure's sentence with its
 * code, both under one mutex so that a reader never gets a mix of two failures.
 */
#include "platform/alsa/card_errors.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace platform::alsa {

MMRESULT CodeFor(int error) {
  if (error >= 0) return MMSYSERR_NOERROR;
  switch (-error) {
    case EBUSY:
    case EAGAIN:
      return MMSYSERR_ALLOCATED;
    case ENODEV:
    case ENOENT:
    case ENXIO:
    case EBADFD:
    case ESHUTDOWN:
      return MMSYSERR_NODRIVER;
    case ENOMEM:
      return MMSYSERR_NOMEM;
    default:
      return MMSYSERR_ERROR;
  }
}

MMRESULT ErrorTexts::fromAlsa(int error, std::string_view what) {
  const MMRESULT code = CodeFor(error);
  // Success returns before the lock and leaves an earlier failure's text in place.
  if (code == MMSYSERR_NOERROR) return code;
  std::string text = "The sound card failed ";
  text += what;
  text += ": ";
  text += snd_strerror(error);
  text += ".";
  std::lock_guard<std::mutex> lock(mutex_);
  code_ = code;
  text_ = std::move(text);
  return code;
}

std::string ErrorTexts::textFor(MMRESULT code) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A newer failure with another code makes the earlier text unavailable.
  return code == code_ ? text_ : std::string{};
}

}  // namespace platform::alsa
