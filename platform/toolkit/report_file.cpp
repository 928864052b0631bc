#include "platform/toolkit/report_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

namespace platform {
namespace {

constexpr mode_t kFileMode = 0644;

// A new file beside `path`, named after it with a leading dot and a tail of
// the process and a count, created exclusively (so never through a link).
// -1 on failure.
int CreateBeside(const std::filesystem::path& path, std::filesystem::path& created) {
  static unsigned count = 0;
  // Built piece by piece: GCC 12's -O3 takes a chain of + for an
  // overlapping copy (-Wrestrict).
  std::string leaf = ".";
  leaf += path.filename().string();
  leaf += '.';
  leaf += std::to_string(::getpid());
  leaf += '.';
  const std::string stem = (path.parent_path() / leaf).string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = stem + std::to_string(count++);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd >= 0) {
      created = name;
      return fd;
    }
    if (errno != EEXIST) break;
  }
  return -1;
}

// The file at `path` opened for appending, never through a link: a link in
// its place is removed and a new file made there.
int OpenForAppending(const std::filesystem::path& path) {
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, kFileMode);
  if (fd < 0 && errno == ELOOP && ::unlink(path.c_str()) == 0)
    fd = ::open(path.c_str(), flags | O_EXCL, kFileMode);
  return fd;
}

}  // namespace

ReportFile::ReportFile(std::filesystem::path path, Mode mode)
    : std::ostream(nullptr), path_(std::move(path)) {
  rdbuf(&buffer_);
  fd_ = mode == Mode::Replace ? CreateBeside(path_, temporary_) : OpenForAppending(path_);
  if (fd_ < 0) setstate(std::ios::badbit);
}

ReportFile::~ReportFile() {
  if (is_open()) close();
}

bool ReportFile::writeOut(const char* data, std::size_t size) {
  while (size > 0 && !lost_) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      lost_ = true;
      break;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return !lost_;
}

ReportFile::Buffer::int_type ReportFile::Buffer::overflow(int_type c) {
  if (sync() != 0) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int ReportFile::Buffer::sync() {
  const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
  setp(data_, data_ + sizeof data_);
  if (!file_.is_open()) return size == 0 ? 0 : -1;
  return file_.writeOut(data_, size) ? 0 : -1;
}

bool ReportFile::publish() {
  if (!is_open()) return false;
  flush();
  if (!temporary_.empty() && !lost_) {
    if (::rename(temporary_.c_str(), path_.c_str()) == 0) {
      temporary_.clear();
    } else {
      lost_ = true;
    }
  }
  if (lost_) setstate(std::ios::failbit);
  return !lost_;
}

bool ReportFile::close() {
  if (!is_open()) return false;
  const bool published = publish();
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  discard();
  if (!closed) setstate(std::ios::failbit);
  return published && closed;
}

// A new file that never took the report's place goes again.
void ReportFile::discard() {
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace platform
