/*
 * Turns PulseAudio error numbers into MMRESULT codes and keeps one failure per thread:
 * fromServer() builds a sentence and hands it to record(), and textFor() gives it back only when
 * both owner and code match.
 */
#include "platform/pulse/server_errors.h"

#include <pulse/def.h>
#include <pulse/error.h>

#include <atomic>

namespace platform::pulse {
namespace {

struct Failure {
  std::uint64_t owner = 0;  // the ErrorTexts that recorded it
  MMRESULT code = MMSYSERR_NOERROR;
  std::string text;
};

thread_local Failure latest;

std::uint64_t NextId() {
  // Ids start at 1, so the owner 0 of a thread that has recorded nothing matches no ErrorTexts.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1);
}

}  // namespace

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

ErrorTexts::ErrorTexts() : id_(NextId()) {}

MMRESULT ErrorTexts::record(MMRESULT code, std::string text) {
  latest = Failure{id_, code, std::move(text)};
  return code;
}

MMRESULT ErrorTexts::fromServer(int serverError, std::string_view what) {
  const MMRESULT code = CodeFor(serverError);
  // Success leaves before record(), so it neither stores a text nor replaces the thread's previous
  // failure.
  if (code == MMSYSERR_NOERROR) return code;
  std::string text = "The sound server failed ";
  text += what;
  text += ": ";
  text += serverError == PA_ERR_TIMEOUT ? "it did not answer in time" : pa_strerror(serverError);
  text += ".";
  return record(code, std::move(text));
}

std::string ErrorTexts::textFor(MMRESULT code) const {
  return latest.owner == id_ && latest.code == code ? latest.text : std::string{};
}

}  // namespace platform::pulse
