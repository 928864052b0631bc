// Opening the mixer's diagnostic text files. A file that cannot be opened is
// never fatal: the program says so once on standard error and carries on
// without it.
#pragma once

#include <fstream>
#include <string>

// Opens the diagnostic file `name` (in the folder platform::DiagnosticFilePath
// chooses) in binary mode, emptied or appended to. On failure the returned
// stream is not open and a note has gone to standard error, once per name.
std::ofstream OpenDiagnosticFile(const std::string& name, bool append);

// Notes once per name on standard error that writing `name` failed.
void ReportDiagnosticWriteFailure(const std::string& name);
