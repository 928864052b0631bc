/*
 * Saves control values by editing the parsed document in memory and writing the whole of it to a
 * temporary file, which is then renamed over the card file. A reader therefore finds either the
 * old text or the new, not a mixture. Failures surface as std::runtime_error with the system's
 * error text.
 */
#include "platform/virtual/card_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace platform::virtualcard {

namespace {

// Reads errno, so callers put the original value back after their cleanup calls.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

CardFile::CardFile(std::filesystem::path path, nlohmann::ordered_json document)
    : path_(std::move(path)), document_(std::move(document)) {}

// Values go back signed when the control's range is, else unsigned, so a
// volume of 0xFFFFFFFF reads 4294967295 in the file rather than -1.
void CardFile::saveValues(const Control& control) {
  nlohmann::ordered_json values = nlohmann::ordered_json::array();
  for (LONG value : control.values) {
    if (control.minimum >= 0)
      values.push_back(static_cast<DWORD>(value));
    else
      values.push_back(value);
  }
  // Only this control's values are replaced; the rest of the document stays as it was read.
  document_[nlohmann::ordered_json::json_pointer(control.jsonPointer)]["values"] =
      std::move(values);
  WriteFileAtomically(path_, document_.dump(2) + "\n");
}

void WriteFileAtomically(const std::filesystem::path& path, const std::string& text) {
  // Placed in the same directory because rename cannot cross file systems.
  std::string temporary = path.string() + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) Fail("cannot create a temporary file next to " + path.string());
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      errno = error;
      Fail("cannot write " + temporary);
    }
    // A write may take fewer bytes than offered, so the loop goes on from there.
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // The card file keeps the permissions it had.
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  // The data has to reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  const bool synced = ::fsync(fd) == 0;
  const int syncError = errno;
  if (::close(fd) != 0 || !synced) {
    const int error = synced ? errno : syncError;
    ::unlink(temporary.c_str());
    errno = error;
    Fail("cannot write " + temporary);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    Fail("cannot replace " + path.string());
  }
}

}  // namespace platform::virtualcard
