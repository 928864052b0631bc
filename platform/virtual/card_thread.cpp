#include "platform/virtual/card_thread.h"

namespace platform::virtualcard {

CardThread::CardThread(std::shared_ptr<Clock> clock, CatchUp catchUp)
    : clock_(std::move(clock)), catchUp_(std::move(catchUp)), thread_([this] { loop(); }) {
  clock_->follow(*this);
}

CardThread::~CardThread() {
  clock_->unfollow(*this);
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CardThread::run(const std::function<void()>& task) {
  Task entry{&task};
  std::unique_lock lock(mutex_);
  tasks_.push_back(&entry);
  wake_.notify_all();
  done_.wait(lock, [&] { return entry.done; });
}

void CardThread::settle() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = ++settleRequests_;
  wake_.notify_all();
  done_.wait(lock, [&] { return settled_ >= ticket; });
}

// The lock is held from each wake-up to the next sleep, so a settle request
// counted below was made before the catch-up that answers it read the time.
void CardThread::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const std::optional<std::chrono::microseconds> deadline = catchUp_(clock_->now());
    if (!tasks_.empty()) {
      Task* task = tasks_.front();
      tasks_.pop_front();
      (*task->work)();
      task->done = true;
      done_.notify_all();
      continue;
    }
    if (settled_ != settleRequests_) {
      settled_ = settleRequests_;
      done_.notify_all();
    }
    if (stopping_) return;
    clock_->sleepUntil(lock, wake_, deadline);
  }
}

}  // namespace platform::virtualcard
