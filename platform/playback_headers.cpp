/*
 * Keeps written headers in order and completes them from the front. HandedOver() records an
 * entry's end once the device has all of it, and the mark methods then take entries off until they
 * meet one that has to stay.
 */
#include "platform/playback_headers.h"

#include <algorithm>

#include "platform/backend.h"

namespace platform {

bool PlaybackHeaders::waiting() const {
  return std::any_of(queue_.begin(), queue_.end(), [](const Entry& e) { return !e.handedOver(); });
}

bool PlaybackHeaders::playing() const {
  return std::any_of(queue_.begin(), queue_.end(), [](const Entry& e) { return e.handedOver(); });
}

void PlaybackHeaders::add(WAVEHDR* header, const LeadPlan& plan) {
  queue_.push_back(Entry{header, plan, std::nullopt, false});
}

void PlaybackHeaders::addUnplanned(WAVEHDR* header, std::optional<std::chrono::microseconds> held) {
  // Asked before the push, or the new entry would count itself as waiting.
  const bool follows = waiting();
  queue_.push_back(Entry{header, LeadPlan{}, held, follows});
}

void PlaybackHeaders::HandedOver(Entry& entry, std::uint64_t end) {
  entry.started = true;
  entry.handed = entry.header->dwBufferLength;
  entry.end = end;
}

void PlaybackHeaders::markPlayed(std::uint64_t played) {
  // With ends 100 and 250, a played position of 200 completes the first header and leaves the
  // second.
  while (!queue_.empty() && queue_.front().handedOver() && queue_.front().end <= played) {
    completeFirst();
  }
}

void PlaybackHeaders::markAllHandedOverPlayed() {
  while (!queue_.empty() && queue_.front().handedOver()) completeFirst();
}

void PlaybackHeaders::completeAll() {
  while (!queue_.empty()) completeFirst();
}

void PlaybackHeaders::completeFirst() {
  WAVEHDR* header = queue_.front().header;
  queue_.pop_front();
  MarkDone(*header);
}

}  // namespace platform
