/*
 * Turns the code of a failed wave call into one message box. Each function has the platform write
 * the text into Module1.ErrorText, replacing what was there, and then builds the box from it.
 */
#include "wave/failure_message.h"

#include <cstring>

#include "app/Module1.h"
#include "platform/toolkit/toolkit.h"

namespace {

constexpr char CR = '\r';

// The text the error-text function left in ErrorText, up to its NUL.
std::string ErrorTextShown() {
  // The bound keeps the read inside the array even if no NUL is found.
  return std::string(Module1.ErrorText, strnlen(Module1.ErrorText, sizeof Module1.ErrorText));
}

std::string CodeLine(MMRESULT code) { return std::to_string(code) + CR + CR; }

}  // namespace

void ShowWaveInFailure(const std::string& operation, MMRESULT code) {
  waveInGetErrorTextA(code, Module1.ErrorText, sizeof Module1.ErrorText);
  platform::MsgBox(operation + CR + CR + ErrorTextShown());
}

void ShowWaveOutFailure(const std::string& operation, MMRESULT code) {
  waveOutGetErrorTextA(code, Module1.ErrorText, sizeof Module1.ErrorText);
  platform::MsgBox(operation + CR + CR + ErrorTextShown());
}

void ShowWaveInOpenFailure(MMRESULT code) {
  waveInGetErrorTextA(code, Module1.ErrorText, sizeof Module1.ErrorText);
  // The std::string wrapper is needed: a bare literal plus a char would be pointer arithmetic, not
  // joining.
  platform::MsgBox(std::string("waveInOpen") + CR + CR + CodeLine(code) + ErrorTextShown());
}

void ShowWaveOutOpenFailure(MMRESULT code) {
  waveOutGetErrorTextA(code, Module1.ErrorText, sizeof Module1.ErrorText);
  platform::MsgBox(std::string("waveOutOpen") + CR + CR + CodeLine(code) + ErrorTextShown());
}
