// A report file that is never seen half-written and never written through
// a link. Its text goes to a new file in the report's folder, which then takes
// the report's place by a rename: a reader sees the old report or the new
// one, a program killed mid-write leaves the old one as it was, and whatever
// stood at the report's name (a file, a symbolic link) is replaced, not
// written through. A file that is appended to instead is opened without
// following a link; a link in its place is replaced by a new file.
#pragma once

#include <filesystem>
#include <ostream>
#include <streambuf>

namespace platform {

class ReportFile : public std::ostream {
 public:
  enum class Mode { Replace, Append };

  ReportFile(std::filesystem::path path, Mode mode);
  ~ReportFile() override;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  bool is_open() const { return fd_ >= 0; }

  // Puts everything written so far in the report's place; the file stays
  // open, so text written afterwards goes on into the report itself. False
  // (and the stream's failbit) when the text or the rename failed.
  bool publish();
  // Publishes and closes. False when anything written was lost.
  bool close();

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(ReportFile& file) : file_(file) { setp(data_, data_ + sizeof data_); }

   protected:
    int_type overflow(int_type c) override;
    int sync() override;

   private:
    ReportFile& file_;
    char data_[64 * 1024];
  };

  bool writeOut(const char* data, std::size_t size);
  void discard();

  std::filesystem::path path_;
  std::filesystem::path temporary_;  // empty once the file is in the report's place
  int fd_ = -1;
  bool lost_ = false;
  Buffer buffer_{*this};
};

}  // namespace platform
