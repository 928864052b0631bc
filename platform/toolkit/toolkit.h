// Toolkit services the program's routines use directly: the modal message
// box and the system beep.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace platform {

// The application title every message box carries.
inline constexpr const char* kAppTitle = "Velmora Microphone Wizard";

// A modal box with an OK button only and no icon. Each carriage return in
// `text` is a line break. With VELMORA_MESSAGEBOX=stderr the text goes to
// standard error (exactly as given, then a line feed) and the call returns
// at once, as if OK had been pressed.
void MsgBox(const std::string& text, const std::string& caption = kAppTitle);

// True while a message box is on screen (the tick holds back meanwhile).
bool IsMessageBoxOpen();

// The program's window: while it is on screen, message boxes belong to it
// and stay above it; before it is shown, or once it is gone, they stand
// alone.
void SetMessageBoxOwner(QWidget* owner);

// The system beep: a short tone through the sound system where one is
// reachable, else the display's bell.
void Beep();

// Tests observe boxes and beeps instead of showing or sounding them. An
// empty function restores the real behaviour. The handler it replaces is
// returned, so that a test can wrap it and put it back.
using MessageBoxHandler = std::function<void(const std::string& text, const std::string& caption)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
using BeepHandler = std::function<void()>;
void SetBeepHandler(BeepHandler handler);

// A sound back end that can play a short tone installs it here; Beep tries
// it first and falls back to the display's bell when it returns false.
using BeepTonePlayer = std::function<bool()>;
void SetBeepTonePlayer(BeepTonePlayer player);

}  // namespace platform
