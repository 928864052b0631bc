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

DiagnosticFile::DiagnosticFile(const std::string& name, bool append)
    : platform::ReportFile(platform::DiagnosticFilePath(name),
                           append ? Mode::Append : Mode::Replace),
      name_(name) {
  imbue(std::locale::classic());
  if (!is_open()) ReportDiagnosticWriteFailure(name_);
}

void DiagnosticFile::finish() {
  if (is_open() && !close()) ReportDiagnosticWriteFailure(name_);
}

std::string NameFieldText(const char* field, std::size_t size) {
  std::string text(field, strnlen(field, size));
  std::replace_if(
      text.begin(), text.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
  return text;
}
