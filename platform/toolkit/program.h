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

// Where a diagnostic file of the given name is written: the per-user state
// folder ($XDG_STATE_HOME/velmora-mic-setup, else
// ~/.local/state/velmora-mic-setup, created on demand) for an installed
// program, whoever runs it, so that nothing lands among a system's programs;
// else the program's folder (a build folder, a folder it was copied to) when
// it can be written, and the state folder when it cannot.
std::filesystem::path DiagnosticFilePath(const std::string& name);

// Tests point the program's folder somewhere of their own; an empty path
// restores the real one.
void SetProgramFolderForTesting(const std::filesystem::path& folder);

}  // namespace platform
