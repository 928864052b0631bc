// How discovery grows with the size of the mixer: the walk over every
// destination, source and control, the binding and the "mixerinfo.txt"
// report, on virtual cards of 10 to 100,000 controls. The time per control
// should stay flat.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "app/Form2.h"
#include "app/Module1.h"
#include "mixer/discovery.h"
#include "platform/backend_registry.h"
#include "platform/toolkit/program.h"
#include "platform/toolkit/toolkit.h"
#include "platform/virtual/virtual_backend.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kControlsPerLine = 10;

nlohmann::ordered_json Control(int index, const char* type) {
  return {{"controlType", type},
          {"minimum", 0},
          {"maximum", 65535},
          {"name", "Control " + std::to_string(index)},
          {"values", {32768, 32768}}};
}

// A line of `count` volume controls; the first line of each destination
// also carries what the program binds (a peak meter; the speakers' volume).
nlohmann::ordered_json Line(const char* componentType, const std::string& name, int count,
                            int& nextControl) {
  nlohmann::ordered_json line{{"componentType", componentType}, {"channels", 2}, {"name", name}};
  auto& controls = line["controls"] = nlohmann::ordered_json::array();
  for (int i = 0; i < count; ++i) {
    controls.push_back(Control(nextControl++, "MIXERCONTROL_CONTROLTYPE_VOLUME"));
  }
  return line;
}

// A card with `total` controls: a speakers and a recording destination, with
// the rest spread over source lines of ten controls each.
nlohmann::ordered_json CardWith(int total) {
  int nextControl = 0;
  const int lines = std::max(2, total / kControlsPerLine);
  const int perLine = total / lines;
  nlohmann::ordered_json mixer{{"name", "Scale Mixer"}};
  auto& destinations = mixer["destinations"] = nlohmann::ordered_json::array();
  destinations.push_back(
      Line("MIXERLINE_COMPONENTTYPE_DST_SPEAKERS", "Speakers", perLine, nextControl));
  destinations.push_back(
      Line("MIXERLINE_COMPONENTTYPE_DST_WAVEIN", "Recording Control", perLine, nextControl));
  for (int line = 2; line < lines; ++line) {
    auto& destination = destinations[line % 2];
    const bool speakers = line % 2 == 0;
    destination["sources"].push_back(Line(
        speakers ? "MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT" : "MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE",
        (speakers ? "Wave " : "Microphone ") + std::to_string(line), perLine, nextControl));
  }
  return {{"mixers", {mixer}}};
}

void BM_Discovery(benchmark::State& state) {
  const int controls = static_cast<int>(state.range(0));
  testsupport::TempDir folder;
  const auto cardFile = folder.path() / "card.json";
  std::ofstream(cardFile) << CardWith(controls).dump();
  platform::SetProgramFolderForTesting(folder.path());
  platform::InstallBackend(platform::virtualcard::CreateFromFile(cardFile));

  SetupWindow window;
  for (auto _ : state) {
    Module1 = Module1State{};
    if (!InitializeMixer()) {
      state.SkipWithError("discovery failed");
      break;
    }
  }
  state.counters["controls"] = controls;
  state.counters["per_control"] = benchmark::Counter(
      controls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  platform::InstallBackend(platform::virtualcard::CreateBuiltIn());
  platform::SetProgramFolderForTesting({});
}
BENCHMARK(BM_Discovery)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // A box would mean discovery failed; the benchmark reports it and stops.
  platform::SetMessageBoxHandler([](const std::string& text, const std::string&) {
    throw std::runtime_error("unexpected message box: " + text);
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
