// Start-up, command line and shutdown of the setup window, the two exit
// commands, online help, and switching the window to half-duplex controls.
#pragma once

// The online microphone help page on the product's web site.
inline constexpr char HelpPageUrl[] = "https://www.velmora.com/help/microphone/michelp.htm";

// The window's load event, run before the window is first shown: takes the
// command-line switches "/DEBUG" and "/HD", runs mixer discovery (closing the
// window when it fails), then starts the loopback test or, in half-duplex
// mode, shows the record and playback controls.
void Form_Load();

// The window's unload: stops the loopback test if it runs and, in
// half-duplex mode, closes both wave devices. Never cancels the unload.
void Form_Unload();

// Exit button and File > Exit: unload the window, which ends the program.
void cmdExit_Click();
void mnuExit_Click();

// Help > More on Microphone settings...: opens HelpPageUrl in the browser.
void mnuOnlineHelp_Click();

// Shows the instruction text and the Record and Playback buttons, Playback
// disabled until something has been recorded.
void ShowHalfDuplexControls();
