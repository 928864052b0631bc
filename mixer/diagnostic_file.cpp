#include "mixer/diagnostic_file.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <locale>
#include <set>

#include "platform/toolkit/program.h"

namespace {

// Names already complained about, so a failing file (a read-only folder, a
// full disk) gives one line on standard error rather than one per attempt.
std::set<std::string>& ReportedNames() {
  static std::set<std::string> names;
  return names;
}

}  // namespace

void ReportDiagnosticWriteFailure(const std::string& name) {
  if (!ReportedNames().insert(name).second) return;
  std::cerr << "velmora-mic-setup: cannot write " << platform::DiagnosticFilePath(name).string()
            << "; continuing without it" << std::endl;
}

std::ofstream OpenDiagnosticFile(const std::string& name, bool append) {
  std::ofstream file;
  // Plain decimal numbers whatever the process's locale says.
  file.imbue(std::locale::classic());
  const auto mode = std::ios::out | std::ios::binary | (append ? std::ios::app : std::ios::trunc);
  file.open(platform::DiagnosticFilePath(name), mode);
  if (!file.is_open()) ReportDiagnosticWriteFailure(name);
  return file;
}

std::string NameFieldText(const char* field, std::size_t size) {
  std::string text(field, strnlen(field, size));
  std::replace_if(
      text.begin(), text.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
  return text;
}
