#include "platform/virtual/wave_engine.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/playback_lead.h"
#include "platform/virtual/wav_file.h"

namespace platform::virtualcard {

namespace {

// Meters look at the last tick's sound.
constexpr std::int64_t kMeterWindow = kSampleRate * timeline::kMeterWindow.count() / 1000;

// The number of samples that are over at card time `t`.
std::int64_t SamplesBy(std::chrono::microseconds t) { return t.count() * kSampleRate / 1'000'000; }
// The first sample that starts at or after card time `t`.
std::int64_t SampleFrom(std::chrono::microseconds t) {
  return (t.count() * kSampleRate + 999'999) / 1'000'000;
}
// The card time at which `samples` samples are over.
std::chrono::microseconds TimeOf(std::int64_t samples) {
  return std::chrono::microseconds((samples * 1'000'000 + kSampleRate - 1) / kSampleRate);
}
// How long `samples` samples last, and the samples that last `span`.
std::chrono::microseconds DurationOf(std::int64_t samples) {
  return std::chrono::microseconds(samples * 1'000'000 / kSampleRate);
}
std::int64_t SamplesIn(std::chrono::microseconds span) {
  return (span.count() * kSampleRate + 500'000) / 1'000'000;
}

void Earliest(std::optional<std::chrono::microseconds>& deadline, std::chrono::microseconds t) {
  if (!deadline || t < *deadline) deadline = t;
}

}  // namespace

WaveEngine::WaveEngine(std::shared_ptr<Clock> clock, Signal signal,
                       std::optional<std::filesystem::path> record,
                       std::function<void(const std::string&)> report)
    : signal_(std::move(signal)),
      record_(std::move(record)),
      report_(std::move(report)),
      thread_(std::move(clock), [this](std::chrono::microseconds now) { return catchUp(now); }) {}

// Time is worked through from one buffer's end to the next, as it passed,
// however far the clock moved at once: a buffer that an output plays and an
// input then captures into again is played to its end before the capture
// reaches it.
std::optional<std::chrono::microseconds> WaveEngine::catchUp(std::chrono::microseconds now) {
  std::optional<std::chrono::microseconds> due = runTo(nowTime_);
  while (due && *due > nowTime_ && *due < now) due = runTo(*due);
  return runTo(now);
}

std::optional<std::chrono::microseconds> WaveEngine::runTo(std::chrono::microseconds now) {
  nowTime_ = now;
  now_ = SamplesBy(now);
  std::optional<std::chrono::microseconds> deadline;
  for (Input& input : inputs_) {
    capture(input, now_);
    if (input.capturing && !input.headers.empty()) {
      Earliest(deadline, TimeOf(input.position + static_cast<std::int64_t>(input.headers.room())));
    }
  }
  for (Output& output : outputs_) {
    play(output, now_);
    if (!output.queue.empty()) {
      const Queued& head = output.queue.front();
      Earliest(deadline, TimeOf(head.start + head.header->dwBufferLength));
    }
  }
  flushRecord();
  return deadline;
}

void WaveEngine::capture(Input& input, std::int64_t upTo) {
  if (!input.capturing) return;
  // With no buffer queued only the latest samples are kept: the older ones
  // are not made at all.
  if (input.headers.empty()) input.position = std::max(input.position, upTo - kKeep);
  while (input.position < upTo) {
    const std::int64_t count = std::min<std::int64_t>(upTo - input.position, 4096);
    captured_.resize(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
      captured_[static_cast<std::size_t>(i)] =
          static_cast<char>(signal_.sample(input.position + i));
    }
    input.headers.take(captured_.data(), captured_.size());
    input.position += count;
  }
}

void WaveEngine::play(Output& output, std::int64_t upTo) {
  while (!output.queue.empty()) {
    Queued& head = output.queue.front();
    const DWORD length = head.header->dwBufferLength;
    const auto played = static_cast<DWORD>(std::clamp<std::int64_t>(upTo - head.start, 0, length));
    const auto* data = reinterpret_cast<const std::uint8_t*>(head.header->lpData);
    for (DWORD i = head.done; i < played; ++i) {
      const std::int64_t sample = head.start + i;
      output.recent[static_cast<std::size_t>(sample % kMeterWindow)] = {sample, data[i]};
    }
    if (record_) played_.insert(played_.end(), data + head.done, data + played);
    head.done = played;
    if (played < length) return;
    playedHeaders_.push_back(head.header);
    output.queue.pop_front();
  }
}

void WaveEngine::flushRecord() {
  if (record_ && !played_.empty()) {
    try {
      AppendWav(*record_, played_);
    } catch (const std::exception& e) {
      report_("record file " + record_->string() + " " + e.what() +
              "; played sound is dropped from now on");
      record_.reset();
    }
  }
  played_.clear();
  for (WAVEHDR* header : playedHeaders_) MarkDone(*header);
  playedHeaders_.clear();
}

MMRESULT WaveEngine::openInput(UINT device, Input*& input) {
  MMRESULT result = MMSYSERR_NOERROR;
  thread_.run([&] {
    for (const Input& open : inputs_)
      if (open.device == device) {
        result = MMSYSERR_ALLOCATED;
        return;
      }
    input = &inputs_.emplace_back(Input{device});
  });
  return result;
}

void WaveEngine::closeInput(Input* input) {
  thread_.run([&] { inputs_.remove_if([&](const Input& open) { return &open == input; }); });
}

void WaveEngine::addBuffer(Input* input, WAVEHDR* header) {
  thread_.run([&] { input->headers.add(header); });
}

void WaveEngine::start(Input* input) {
  thread_.run([&] {
    if (input->capturing) return;
    input->capturing = true;
    input->position = input->capturedFrom = now_;
  });
}

void WaveEngine::stop(Input* input) {
  thread_.run([&] {
    input->capturing = false;
    input->headers.dropKept();
    input->headers.handBackStarted();
  });
}

void WaveEngine::reset(Input* input) {
  thread_.run([&] {
    input->capturing = false;
    input->headers.dropKept();
    input->headers.handBackAll();
  });
}

bool WaveEngine::hasQueuedBuffers(Input* input) {
  bool queued = false;
  thread_.run([&] { queued = !input->headers.empty(); });
  return queued;
}

MMRESULT WaveEngine::openOutput(UINT device, Output*& output) {
  MMRESULT result = MMSYSERR_NOERROR;
  thread_.run([&] {
    for (const Output& open : outputs_)
      if (open.device == device) {
        result = MMSYSERR_ALLOCATED;
        return;
      }
    output = &outputs_.emplace_back(Output{device, {}, {}});
    output->recent.assign(kMeterWindow, {-1, kSilence});
  });
  return result;
}

void WaveEngine::closeOutput(Output* output) {
  thread_.run([&] { outputs_.remove_if([&](const Output& open) { return &open == output; }); });
}

void WaveEngine::write(Output* output, WAVEHDR* header) {
  thread_.run([&] {
    // The samples a running input holds for its next buffer.
    std::optional<std::int64_t> held;
    for (const Input& input : inputs_) {
      if (input.capturing) {
        held = std::max(held.value_or(0), static_cast<std::int64_t>(input.headers.heldBytes()));
      }
    }
    const std::int64_t next = SampleFrom(nowTime_);
    std::optional<std::int64_t> end;  // where what the device holds ends
    std::optional<std::chrono::microseconds> left;
    if (!output->queue.empty()) {
      end = output->queue.back().start + output->queue.back().header->dwBufferLength;
      left = DurationOf(std::max<std::int64_t>(*end - next, 0));
    }
    const LeadPlan plan = PlanLead(left, held ? std::optional(DurationOf(*held)) : std::nullopt,
                                   timeline::TimesFor(timeline::kPiece));
    const std::int64_t skip = std::min<std::int64_t>(SamplesIn(plan.skip), header->dwBufferLength);
    const std::int64_t begin = end ? *end : next + SamplesIn(plan.cushion);
    // Its sample `skip` plays at `begin`; the ones before it never play.
    output->queue.push_back({header, static_cast<DWORD>(skip), begin - skip});
  });
}

// What has played so far is in the record file already (the catch-up before
// this task flushed it); the rest is never played.
void WaveEngine::reset(Output* output) {
  thread_.run([&] {
    for (const Queued& queued : output->queue) MarkDone(*queued.header);
    output->queue.clear();
  });
}

bool WaveEngine::hasQueuedBuffers(Output* output) {
  bool queued = false;
  thread_.run([&] { queued = !output->queue.empty(); });
  return queued;
}

double WaveEngine::inputPeak() {
  double peak = 0;
  thread_.run([&] {
    for (const Input& input : inputs_) {
      if (!input.capturing) continue;
      for (std::int64_t n = std::max(input.capturedFrom, now_ - kMeterWindow); n < now_; ++n)
        peak = std::max(peak, Level(signal_.sample(n)));
    }
  });
  return peak;
}

double WaveEngine::outputPeak() {
  double peak = 0;
  thread_.run([&] {
    for (const Output& output : outputs_)
      for (const auto& [sample, value] : output.recent)
        if (sample >= now_ - kMeterWindow && sample < now_) peak = std::max(peak, Level(value));
  });
  return peak;
}

}  // namespace platform::virtualcard
