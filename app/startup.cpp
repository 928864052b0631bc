/*
 * Takes the window from load to unload, with the half-duplex switch deciding which path both ends
 * follow. Closing goes through the window's closeEvent, which calls Form_Unload, so the exit
 * commands and a failed load share one cleanup path.
 */
#include "app/startup.h"

#include <QLabel>
#include <QPushButton>
#include <string>

#include "app/Form2.h"
#include "app/Module1.h"
#include "mixer/discovery.h"
#include "platform/toolkit/program.h"
#include "platform/toolkit/shell.h"
#include "wave/devices.h"
#include "wave/loopback.h"

namespace {

// The switches are plain ASCII, so upper-casing the ASCII letters is all the
// search needs; other bytes (UTF-8 sequences) stay as they are.
std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A plain substring search: the switch must be passed in capitals, while the user may type "/hd"
// or "/HD" anywhere in the text.
bool CommandLineHas(const std::string& upperCaseSwitch) {
  return UpperCase(platform::CommandLineText()).find(upperCaseSwitch) != std::string::npos;
}

}  // namespace

void Form_Load() {
  Module1.hDesktopWnd = GetDesktopWindow();
  // The switches are read before the mixer starts and before the mode is chosen below.
  if (CommandLineHas("/DEBUG")) Module1.IsDebug = True;
  if (CommandLineHas("/HD")) Module1.IsHalfDuplex = True;

  if (!InitializeMixer()) {
    // Closing marks the window as unloaded, which main checks after the load to exit without
    // showing it.
    Form2->close();
    return;
  }
  if (!Module1.IsHalfDuplex) {
    cmdTest_Click();
  } else {
    ShowHalfDuplexControls();
  }
}

void Form_Unload() {
  // The loopback test is stopped on its own flag, independently of the half-duplex mode.
  if (Module1.IsLoopbackRunning) StopLoopbackTest();
  if (Module1.IsHalfDuplex) {
    CloseWaveInDevice();
    CloseWaveOutDevice();
  }
}

void cmdExit_Click() { Form2->close(); }

void mnuExit_Click() { Form2->close(); }

void mnuOnlineHelp_Click() {
  ShellExecuteA(Module1.hDesktopWnd, "open", HelpPageUrl, "", "", SW_SHOW);
}

void ShowHalfDuplexControls() {
  Form2->lblInstruct->setVisible(true);
  Form2->cmdPlayback->setVisible(true);
  Form2->cmdPlayback->setEnabled(false);
  Form2->cmdRecord->setVisible(true);
}
