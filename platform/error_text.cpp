/*
 * Turns result codes into sentences and puts text into fixed-size char buffers. The multimedia
 * layer uses both in turn: when the back end has no words of its own for a code, it takes the
 * standard sentence, then copies the message into the program's buffer. Neither function keeps any
 * state.
 */
#include "platform/error_text.h"

#include <cstring>

namespace platform {

// The default case puts the number into the sentence, so the result is never empty and an
// unexpected code can still be identified.
std::string StandardErrorText(MMRESULT code) {
  switch (code) {
    case MMSYSERR_NOERROR:
      return "No error.";
    case MMSYSERR_ERROR:
      return "An unspecified error occurred in the sound system.";
    case MMSYSERR_BADDEVICEID:
      return "There is no sound device with that number.";
    case MMSYSERR_NOTENABLED:
      return "The sound device is not enabled.";
    case MMSYSERR_ALLOCATED:
      return "The sound device is already in use. Wait until it is free, then try again.";
    case MMSYSERR_INVALHANDLE:
      return "The sound device handle is not valid: it was never opened or is already closed.";
    case MMSYSERR_NODRIVER:
      return "No sound device is available.";
    case MMSYSERR_NOMEM:
      return "There is not enough memory for the sound buffers.";
    case MMSYSERR_NOTSUPPORTED:
      return "The sound device does not support this function.";
    case MMSYSERR_BADERRNUM:
      return "The error number is not known.";
    case MMSYSERR_INVALFLAG:
      return "A flag passed to the sound system is not valid.";
    case MMSYSERR_INVALPARAM:
      return "A parameter passed to the sound system is not valid.";
    case WAVERR_BADFORMAT:
      return "The sound device does not support the requested audio format.";
    case WAVERR_STILLPLAYING:
      return "The sound device still holds queued buffers. Reset it or wait until they are done.";
    case WAVERR_UNPREPARED:
      return "The sound buffer has not been prepared.";
    case MIXERR_INVALLINE:
      return "The mixer line is not valid.";
    case MIXERR_INVALCONTROL:
      return "The mixer control is not valid.";
    case MIXERR_INVALVALUE:
      return "The value is not valid for this mixer control.";
    default:
      return "Unknown sound system error " + std::to_string(code) + ".";
  }
}

void CopyText(const std::string& text, char* buffer, std::size_t capacity) {
  if (buffer == nullptr || capacity == 0) return;
  // One byte is kept for the NUL: with capacity 8, a 7-byte text fits whole, while a 10-byte text
  // starts at length 7.
  std::size_t length = text.size() < capacity ? text.size() : capacity - 1;
  // Never cut a multi-byte character: back up over continuation bytes.
  if (length < text.size()) {
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  // With capacity 4 and a text of 'a', 'b', 0xC3, 0xA9, length starts at 3, where 0xA9 is a
  // continuation byte. It drops to 2, where 0xC3 starts a character, so "ab" is copied.
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

}  // namespace platform
