// Opening the mixer's diagnostic text files. A file that cannot be opened is
// never fatal: the program says so once on standard error and carries on
// without it.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

// Opens the diagnostic file `name` (in the folder platform::DiagnosticFilePath
// chooses) in binary mode, emptied or appended to. On failure the returned
// stream is not open and a note has gone to standard error, once per name.
std::ofstream OpenDiagnosticFile(const std::string& name, bool append);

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
