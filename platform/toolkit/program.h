// The running program: its argument text and the folder its diagnostic
// files go to.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Records argv once at start-up (main does this).
void SetCommandLine(int argc, char** argv);
// The text after the program name: the arguments joined by single blanks.
std::string CommandLineText();

// The folder that holds the program file.
std::filesystem::path ProgramFolder();

// Where a diagnostic file of the given name is written: the program's folder
// when it can be written, else the per-user state folder
// ($XDG_STATE_HOME/velmora-mic-setup, else ~/.local/state/velmora-mic-setup),
// created on demand.
std::filesystem::path DiagnosticFilePath(const std::string& name);

// Tests point the program's folder somewhere of their own; an empty path
// restores the real one.
void SetProgramFolderForTesting(const std::filesystem::path& folder);

}  // namespace platform
