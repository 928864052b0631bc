/*
 * Both handlers capture `this`, so they must be removed before the log is destroyed.
 */
#include "tests/support/message_log.h"

#include "platform/toolkit/toolkit.h"

namespace testsupport {

MessageLog::MessageLog() {
  platform::SetMessageBoxHandler([this](const std::string& text, const std::string& caption) {
    messages_.push_back({text, caption});
  });
  platform::SetBeepHandler([this] { ++beeps_; });
}

MessageLog::~MessageLog() {
  // Empty handlers are set instead of any earlier ones, so logs must not be nested.
  platform::SetMessageBoxHandler({});
  platform::SetBeepHandler({});
}

std::vector<std::string> MessageLog::texts() const {
  std::vector<std::string> result;
  for (const Message& message : messages_) result.push_back(message.text);
  return result;
}

// The handlers stay installed, so recording goes on from zero.
void MessageLog::clear() {
  messages_.clear();
  beeps_ = 0;
}

}  // namespace testsupport
