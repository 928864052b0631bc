// The running program: its argument text, its folder, and where its
// diagnostic files go.
#include "platform/toolkit/program.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace platform {
namespace {

std::string& ArgumentText() {
  static std::string text;
  return text;
}

std::filesystem::path& FolderForTesting() {
  static std::filesystem::path folder;
  return folder;
}

bool IsWritable(const std::filesystem::path& path) { return ::access(path.c_str(), W_OK) == 0; }

// A file can be written when it exists, is no folder and may be written, or
// when it does not exist yet and its folder may be written.
bool CanWriteFile(const std::filesystem::path& folder, const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::exists(file, ec))
    return !std::filesystem::is_directory(file, ec) && IsWritable(file);
  return !ec && std::filesystem::is_directory(folder, ec) && IsWritable(folder);
}

std::filesystem::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
    return entry->pw_dir;
  return {};
}

// The folders a system keeps its programs in. A program there, or in the bin
// folder the build installs to, is installed.
constexpr const char* kSystemProgramFolders[] = {
    "/usr/bin",   "/usr/local/bin",   "/bin",
    "/usr/sbin",  "/usr/local/sbin",  "/sbin",
    "/usr/games", "/usr/local/games", VELMORA_INSTALL_BINDIR};

// An installed program's folder: a system's program folder, the bin folder
// the build installs to, or the bin folder of any other prefix the program
// was installed into (cmake --install --prefix): one with the program's
// desktop entry in its share folder.
bool IsInstalledFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const char* system : kSystemProgramFolders)
    if (std::filesystem::equivalent(folder, system, ec)) return true;
  return folder.filename() == "bin" &&
         std::filesystem::is_regular_file(folder.parent_path() / "share/applications" /
                                              (std::string(VELMORA_APP_ID) + ".desktop"),
                                          ec);
}

// $XDG_STATE_HOME/velmora-mic-setup, else ~/.local/state/velmora-mic-setup.
// A relative XDG_STATE_HOME is invalid and ignored, as the base-directory
// rules say.
std::filesystem::path StateFolder() {
  std::filesystem::path base;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    base = state;
  } else {
    base = HomeFolder();
    if (base.empty()) return {};
    base /= ".local/state";
  }
  return base / "velmora-mic-setup";
}

}  // namespace

void SetCommandLine(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  ArgumentText() = std::move(text);
}

std::string CommandLineText() { return ArgumentText(); }

std::filesystem::path ProgramFolder() {
  if (!FolderForTesting().empty()) return FolderForTesting();
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return program.parent_path();
}

std::filesystem::path DiagnosticFilePath(const std::string& name) {
  const std::filesystem::path folder = ProgramFolder();
  if (!folder.empty() && !IsInstalledFolder(folder) && CanWriteFile(folder, folder / name))
    return folder / name;

  const std::filesystem::path state = StateFolder();
  if (state.empty()) return folder / name;
  std::error_code ec;
  std::filesystem::create_directories(state, ec);
  // Should even the state folder be out of reach, the writer's open fails
  // and it carries on without its file.
  return state / name;
}

void SetProgramFolderForTesting(const std::filesystem::path& folder) {
  FolderForTesting() = folder;
}

}  // namespace platform
