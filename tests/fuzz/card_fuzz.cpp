// libFuzzer target: the input is a virtual card file. It is loaded as the
// program would load it, and then every mixer call is driven over what the
// card offers (capabilities, lines by destination, source and ID, control
// lists, value and list-text reads, value writes that are saved back into the
// card file), with well-formed and with mismatched arguments, followed by a
// short capture and playback on the wave devices. Any crash, sanitizer report
// or hang is a fault; refused calls and refused cards are not.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/backend_registry.h"
#include "platform/multimedia.h"
#include "platform/null_backend.h"
#include "platform/virtual/clock.h"
#include "platform/virtual/virtual_backend.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Bounds that keep one input quick; the card itself allows more.
constexpr DWORD kMaxLines = 16;
constexpr DWORD kMaxControls = 64;
constexpr std::size_t kMaxEntries = 4096;

// A folder of the run's own for the card file and whatever the card writes
// next to it, in memory where the machine offers it; removed at exit.
class WorkFolder {
 public:
  WorkFolder() {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "velmora-card-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& TheWorkFolder() {
  static const WorkFolder folder;
  return folder.path();
}

// Played sound goes to the card's "record" file. Only a plain file name
// (which lands in the work folder) is allowed to play, so that a mutated path
// never writes outside it.
bool RecordStaysInWorkFolder(const std::uint8_t* data, std::size_t size) {
  const auto document = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
  if (!document.is_object()) return true;
  const auto out = document.find("waveOut");
  if (out == document.end() || !out->is_object()) return true;
  const auto record = out->find("record");
  if (record == out->end() || !record->is_string()) return true;
  const std::string name = record->get<std::string>();
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// Reads and writes a control's values with the given addressing, then reads
// its list texts the same way.
void DriveValues(HMIXER mixer, DWORD control, DWORD channels, DWORD items,
                 DWORD cbDetails = SIZEOF_MIXERCONTROLDETAILS_VALUE) {
  const std::size_t entries = std::size_t{channels} * std::max<DWORD>(items, 1);
  if (entries > kMaxEntries) return;
  std::vector<LONG> values(entries + 1, 0x5A5A5A5A);  // one spare entry to spot overruns
  MIXERCONTROLDETAILS details{};
  details.cbStruct = SIZEOF_MIXERCONTROLDETAILS;
  details.dwControlID = control;
  details.cChannels = channels;
  details.cMultipleItems = items;
  details.cbDetails = cbDetails;
  details.paDetails = values.data();
  if (mixerGetControlDetailsA(mixer, &details, MIXER_GETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR)
    for (std::size_t i = 0; i < entries; ++i) values[i] = static_cast<LONG>(values[i] ^ 1);
  mixerSetControlDetails(mixer, &details, MIXER_SETCONTROLDETAILSF_VALUE);
  if (values[entries] != 0x5A5A5A5A) std::abort();

  std::vector<MIXERCONTROLDETAILS_LISTTEXT> texts(entries);
  details.cbDetails = SIZEOF_MIXERCONTROLDETAILS_LISTTEXT;
  details.paDetails = texts.data();
  mixerGetControlDetailsA(mixer, &details, MIXER_GETCONTROLDETAILSF_LISTTEXT);
}

void DriveLine(HMIXER mixer, const MIXERLINE& line) {
  MIXERLINE byId{};
  byId.cbStruct = SIZEOF_MIXERLINE;
  byId.dwLineID = line.dwLineID;
  mixerGetLineInfoA(mixer, &byId, MIXER_GETLINEINFOF_LINEID);

  const DWORD count = std::min(line.cControls, kMaxControls);
  std::vector<MIXERCONTROL> controls(std::max<DWORD>(count, 1));
  MIXERLINECONTROLS query{};
  query.cbStruct = SIZEOF_MIXERLINECONTROLS;
  query.dwLineID = line.dwLineID;
  query.cControls = count;
  query.cbmxctrl = SIZEOF_MIXERCONTROL;
  query.pamxctrl = controls.data();
  if (count == 0 ||
      mixerGetLineControlsA(mixer, &query, MIXER_GETLINECONTROLSF_ALL) != MMSYSERR_NOERROR)
    return;
  for (DWORD i = 0; i < count; ++i) {
    const MIXERCONTROL& control = controls[i];
    const DWORD items = control.cMultipleItems;
    DriveValues(mixer, control.dwControlID, 1, items);
    DriveValues(mixer, control.dwControlID, line.cChannels, items);
    DriveValues(mixer, control.dwControlID, line.cChannels + 1, items);
    DriveValues(mixer, control.dwControlID, 1, items + 1);
    DriveValues(mixer, control.dwControlID, 0, items);
    DriveValues(mixer, control.dwControlID, 1, items, 2);
  }
  // A control ID no line owns.
  DriveValues(mixer, 0xFFFFFFFF, 1, 0);
}

void DriveMixer(UINT device) {
  HMIXER mixer = 0;
  if (mixerOpen(&mixer, device, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return;
  MIXERCAPS caps{};
  if (mixerGetDevCapsA(mixer, &caps, SIZEOF_MIXERCAPS) == MMSYSERR_NOERROR) {
    const DWORD destinations = std::min(caps.cDestinations + 1, kMaxLines);
    for (DWORD d = 0; d < destinations; ++d) {
      MIXERLINE line{};
      line.cbStruct = SIZEOF_MIXERLINE;
      line.dwDestination = d;
      if (mixerGetLineInfoA(mixer, &line, MIXER_GETLINEINFOF_DESTINATION) != MMSYSERR_NOERROR)
        continue;
      DriveLine(mixer, line);
      const DWORD sources = std::min(line.cConnections + 1, kMaxLines);
      for (DWORD s = 0; s < sources; ++s) {
        MIXERLINE source{};
        source.cbStruct = SIZEOF_MIXERLINE;
        source.dwDestination = d;
        source.dwSource = s;
        if (mixerGetLineInfoA(mixer, &source, MIXER_GETLINEINFOF_SOURCE) == MMSYSERR_NOERROR)
          DriveLine(mixer, source);
      }
    }
  }
  mixerClose(mixer);
}

constexpr WAVEFORMATEX kFormat{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};

void DriveWaveIn(platform::virtualcard::ManualClock& clock) {
  if (waveInGetNumDevs() == 0) return;
  WAVEINCAPS caps{};
  waveInGetDevCapsA(0, &caps, SIZEOF_WAVEINCAPS);
  HWAVEIN in = 0;
  if (waveInOpen(&in, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return;
  std::vector<char> buffer(441);
  WAVEHDR header{};
  header.lpData = buffer.data();
  header.dwBufferLength = static_cast<DWORD>(buffer.size());
  if (waveInPrepareHeader(in, &header, SIZEOF_WAVEHDR) == MMSYSERR_NOERROR) {
    waveInAddBuffer(in, &header, SIZEOF_WAVEHDR);
    waveInStart(in);
    clock.advance(30ms);
    waveInReset(in);
    waveInUnprepareHeader(in, &header, SIZEOF_WAVEHDR);
  }
  waveInClose(in);
}

void DriveWaveOut(platform::virtualcard::ManualClock& clock) {
  if (waveOutGetNumDevs() == 0) return;
  WAVEOUTCAPS caps{};
  waveOutGetDevCapsA(0, &caps, SIZEOF_WAVEOUTCAPS);
  HWAVEOUT out = 0;
  if (waveOutOpen(&out, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return;
  std::vector<char> buffer(441, 100);
  WAVEHDR header{};
  header.lpData = buffer.data();
  header.dwBufferLength = static_cast<DWORD>(buffer.size());
  if (waveOutPrepareHeader(out, &header, SIZEOF_WAVEHDR) == MMSYSERR_NOERROR) {
    waveOutWrite(out, &header, SIZEOF_WAVEHDR);
    clock.advance(30ms);
    waveOutReset(out);
    waveOutUnprepareHeader(out, &header, SIZEOF_WAVEHDR);
  }
  waveOutClose(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path cardFile = TheWorkFolder() / "card.json";
  {
    std::ofstream out(cardFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto clock = std::make_shared<platform::virtualcard::ManualClock>();
  platform::InstallBackend(platform::virtualcard::CreateFromFile(cardFile, clock));

  const UINT mixers = std::min<UINT>(mixerGetNumDevs(), 4);
  for (UINT device = 0; device < mixers; ++device) DriveMixer(device);
  DriveWaveIn(*clock);
  if (RecordStaysInWorkFolder(data, size)) DriveWaveOut(*clock);

  // Back to no devices, so the next input starts from nothing and this
  // one's card thread and files are gone.
  platform::InstallBackend(platform::CreateNullBackend());
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(TheWorkFolder(), ignored))
    fs::remove_all(entry.path(), ignored);
  return 0;
}
