// A playback device's queue of written headers, as the back ends of sound
// servers and sound cards keep it. A header waits for its turn, is handed
// to the device (at once or in parts, as the device makes room) and is done
// once the device has played its last byte: its end, a position in the
// device's own count (bytes or frames written since the device last
// started), is at or before the position played. Done headers lose
// WHDR_INQUEUE and gain WHDR_DONE, in order. Each header keeps where it
// starts (playback_lead.h), unless it waits behind one not yet all in the
// device, which it then simply follows: planned when it is written, or, by
// a back end whose device thread hands it over, planned there from what the
// recording held when it was written (addUnplanned).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/multimedia.h"
#include "platform/playback_lead.h"

namespace platform {

class PlaybackHeaders {
 public:
  struct Entry {
    WAVEHDR* header;
    LeadPlan plan;  // where it starts
    // Planned on the device's thread: the recording's hold when it was
    // written (nullopt: no recording ran), and whether it follows.
    std::optional<std::chrono::microseconds> held;
    bool follows = false;
    bool started = false;   // its plan was carried out
    DWORD handed = 0;       // bytes handed to the device, or left out
    std::uint64_t end = 0;  // the device's count once all of it was handed over
    bool handedOver() const { return handed >= header->dwBufferLength; }
  };

  // A header written now follows one not yet all in the device.
  bool waiting() const;
  // Some header is in the device, not yet played.
  bool playing() const;
  bool empty() const { return queue_.empty(); }
  const Entry& front() const { return queue_.front(); }

  // Queues a header with its plan (none when it follows: waiting()).
  void add(WAVEHDR* header, const LeadPlan& plan);
  // Queues a header to be planned when it is handed over: it follows if
  // one waits now, else it starts where the recording's `held` asks.
  void addUnplanned(WAVEHDR* header, std::optional<std::chrono::microseconds> held);
  // The queue in order, for handing headers to the device.
  std::deque<Entry>& entries() { return queue_; }
  // All of `entry` is in the device, which has counted `end` since it started.
  static void HandedOver(Entry& entry, std::uint64_t end);

  // Marks done, in order, each header in the device whose end is at or
  // before `played`.
  void markPlayed(std::uint64_t played);
  // Marks done every header all in the device: it ran dry, so they played.
  void markAllHandedOverPlayed();
  // Marks done every header, played or not.
  void completeAll();

 private:
  void completeFirst();

  std::deque<Entry> queue_;
};

}  // namespace platform
