// Opening the mixer's diagnostic text files. A file that cannot be opened is
// never fatal: the program says so once on standard error and carries on
// without it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/toolkit/report_file.h"

// The diagnostic file `name`, in the folder platform::DiagnosticFilePath
// chooses: written anew (it replaces the earlier file once finished) or
// appended to. Numbers are plain decimals whatever the locale. When it cannot
// be opened, it is not open and a note has gone to standard error, once per
// name.
class DiagnosticFile : public platform::ReportFile {
 public:
  DiagnosticFile(const std::string& name, bool append);
  // Puts what was written in the file's place and closes it; a failure is
  // noted on standard error, once per name.
  void finish();

 private:
  std::string name_;
};

// Notes once per name on standard error that writing `name` failed.
void ReportDiagnosticWriteFailure(const std::string& name);

// A name field of a record as it appears on its one line of a diagnostic
// file: the bytes up to the field's NUL (never past the field's end), with
// every control character (codes 1 to 31 and 127, line breaks among them)
// shown as '?'. Other bytes are written as they are.
std::string NameFieldText(const char* field, std::size_t size);

template <std::size_t N>
std::string NameFieldText(const char (&field)[N]) {
  return NameFieldText(field, N);
}
