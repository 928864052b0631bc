// The thread that does the back end's I/O with the sound server, and the
// lock other threads hold while they call into libpulse.
//
// A pa_mainloop runs on a thread of its own, as in libpulse's threaded
// loop, with one difference. While the program ticks (catchUp at each tick
// of its window timer), the thread does not wake for every piece of sound
// the server sends: a microphone on the speakers' clock hands its sound over
// in pieces of a few milliseconds, and each wake-up costs far more than the
// piece's work. The thread then sleeps until the next timer libpulse has set
// or until a thread needs it, and the ticking thread reads what came in, at
// its tick, before the program looks at its headers and meters. The program
// sees the sound no later than before, since it looks only at its ticks.
//
// Whoever waits for the server (holdEager) has the loop read at once again,
// and a thread that called into libpulse while the loop sleeps sends what it
// asked for when it lets go of the lock. Once the ticks stop for longer than
// the hold, the loop reads as sound arrives, as any threaded loop.
#pragma once

#include <pulse/mainloop.h>
#include <sys/poll.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/wave_timeline.h"

namespace platform::pulse {

class ServerLoop {
 public:
  using Clock = std::chrono::steady_clock;
  // `hold`: how long after a tick the loop still leaves the reading to the
  // next one.
  explicit ServerLoop(std::chrono::milliseconds hold = timeline::kLoopHold);
  ~ServerLoop();  // stops the thread
  ServerLoop(const ServerLoop&) = delete;
  ServerLoop& operator=(const ServerLoop&) = delete;

  // False when libpulse could not make a loop.
  bool valid() const { return loop_ != nullptr; }
  pa_mainloop_api* api() { return pa_mainloop_get_api(loop_); }
  // Starts the thread, named `name`.
  void start(const char* name);
  // Stops and joins the thread; no callback runs afterwards. Not with the
  // lock held.
  void stop();

  // The loop's lock, recursive. Letting go of it while the loop sleeps sends
  // what the holder asked libpulse for.
  void lock();
  void unlock();

  // At a tick: reads and dispatches what the server sent since the last one.
  void catchUp();

  // While held (counted), the loop reads the server as soon as anything
  // arrives: for a thread waiting for an answer.
  void holdEager();
  void releaseEager();
  // Whether some thread holds the loop eager now.
  bool eager();

 private:
  static int Poll(pollfd* fds, unsigned long count, int timeout, void* self);
  void run();
  bool batching(Clock::time_point now) const;
  // Runs the loop without blocking until nothing is ready and nothing was
  // dispatched; with the lock held and the loop idle.
  void iterateUntilQuiet();
  void wakeParked();

  const std::chrono::milliseconds hold_;
  pa_mainloop* loop_ = nullptr;
  std::thread thread_;
  std::recursive_mutex mutex_;
  std::condition_variable_any parkedChanged_;
  // Guarded by mutex_.
  std::thread::id loopThread_;
  int depth_ = 0;  // lock levels held by a thread other than the loop's own
  int eager_ = 0;
  bool quit_ = false;
  bool parked_ = false;    // the loop's thread sleeps outside libpulse
  bool wake_ = false;      // ... and should look again
  bool blocking_ = false;  // the loop's thread polls for as long as libpulse asks
  bool iterating_ = false;
  int lastReady_ = 0;  // of the last poll; -1 when none was made
  Clock::time_point batchUntil_{};
  Clock::time_point nextDue_ = Clock::time_point::max();  // libpulse's next timer
  Clock::time_point parkedUntil_{};
};

}  // namespace platform::pulse
