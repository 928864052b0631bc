// testsupport::MessageLog: while it lives, message boxes and beeps are
// recorded instead of shown or sounded. Texts are kept exactly as given
// (carriage returns included), with their captions, in order. The real
// behaviour comes back when it goes.
//
//   testsupport::MessageLog log;
//   ... run the routine ...
//   EXPECT_THAT(log.texts(), ElementsAre("waveInOpen\r\r4\r\r..."));
//   EXPECT_EQ(log.beeps(), 1);
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class MessageLog {
 public:
  struct Message {
    std::string text;
    std::string caption;
  };

  MessageLog();
  ~MessageLog();
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  const std::vector<Message>& messages() const { return messages_; }
  std::vector<std::string> texts() const;
  int beeps() const { return beeps_; }
  void clear();

 private:
  std::vector<Message> messages_;
  int beeps_ = 0;
};

}  // namespace testsupport
