// A fixture for the wave routines: a fresh state block and program folder,
// recorded message boxes and beeps, the setup window, and a virtual card
// whose clock only the test moves. Time is kept as card time since the card
// was installed, so a test can name the moments of its timeline.
#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/Form2.h"
#include "platform/multimedia.h"
#include "tests/support/program_test.h"
#include "tests/support/virtual_card.h"

namespace wavetest {

using Json = nlohmann::ordered_json;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// One wave input device capturing a 440 Hz tone, one wave output device
// whose played sound goes to "out.wav", and the given faults.
Json WaveCard(Json faults = Json::array());

// The 8-bit samples the card's tone delivers, sample n onwards.
std::string ToneSamples(std::int64_t first, std::size_t count);

// The error text a box must show for `code` (the same in both directions),
// for the codes these tests provoke.
std::string ErrorTextOf(MMRESULT code);

// The samples that have arrived by card time t (sample n is complete at
// (n + 1) / 22050 s); so also the first sample a buffer queued at t receives.
inline std::int64_t SamplesBy(microseconds t) { return t.count() * 22050 / 1000000; }

class WaveTest : public testsupport::ProgramTest {
 protected:
  testsupport::VirtualCard& useCard(const Json& card);
  testsupport::VirtualCard& card() { return *card_; }

  // Moves card time on to `t` after the card was installed.
  void advanceTo(microseconds t);

  // Whether hWaveIn / hWaveOut names an open device.
  static bool InputOpen();
  static bool OutputOpen();

  // The bytes the output device has played (into the card's "out.wav").
  std::string Played() const;

  // The bytes of a header's buffer.
  static std::string BufferBytes(const WAVEHDR& header);

  SetupWindow window;

 private:
  std::unique_ptr<testsupport::VirtualCard> card_;
  microseconds now_{0};
};

}  // namespace wavetest
