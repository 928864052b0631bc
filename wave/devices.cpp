/*
 * Opens, closes and describes the wave devices, working on the handles, formats and capability
 * records kept in Module1. An open fills in the format first, then calls the device, and in debug
 * mode also shows the handle and writes a capability report. The loopback start makes its own open
 * calls and borrows the format, handle and report steps from here. A close relies on the handle
 * that an earlier open stored.
 */
#include "wave/devices.h"

#include <cstdint>

#include "app/Module1.h"
#include "mixer/diagnostic_file.h"
#include "platform/toolkit/toolkit.h"
#include "wave/failure_message.h"

namespace {

struct FormatLabel {
  DWORD bit;
  const char* label;
};

// By rate, then mono before stereo, then 8-bit before 16-bit.
constexpr FormatLabel kFormatLabels[] = {
    {WAVE_FORMAT_1M08, "11.025 kHz, Mono, 8-bit"},
    {WAVE_FORMAT_1M16, "11.025 kHz, Mono, 16-bit"},
    {WAVE_FORMAT_1S08, "11.025 kHz, Stereo, 8-bit"},
    {WAVE_FORMAT_1S16, "11.025 kHz, Stereo, 16-bit"},
    {WAVE_FORMAT_2M08, "22.05 kHz, Mono, 8-bit"},
    {WAVE_FORMAT_2M16, "22.05 kHz, Mono, 16-bit"},
    {WAVE_FORMAT_2S08, "22.05 kHz, Stereo, 8-bit"},
    {WAVE_FORMAT_2S16, "22.05 kHz, Stereo, 16-bit"},
    {WAVE_FORMAT_4M08, "44.1 kHz, Mono, 8-bit"},
    {WAVE_FORMAT_4M16, "44.1 kHz, Mono, 16-bit"},
    {WAVE_FORMAT_4S08, "44.1 kHz, Stereo, 8-bit"},
    {WAVE_FORMAT_4S16, "44.1 kHz, Stereo, 16-bit"},
};

constexpr const char* CRLF = "\r\n";

// The report's lines; the capability records of both directions share the
// fields it prints. 16-bit fields print signed, as the report always has.
template <typename Caps>
std::string CapsReportText(const Caps& caps) {
  std::string text;
  text += CRLF;
  // Each label brings its own leading CR LF, so the list starts on the line below "Formats:"; with
  // no known bit set, that line simply ends there.
  text += "Formats: " + WaveFormatsToText(caps.dwFormats) + CRLF;
  text += "Name: " + NameFieldText(caps.szPname) + CRLF;
  text += "Version: " + std::to_string(static_cast<std::int32_t>(caps.vDriverVersion)) + CRLF;
  // The cast makes values from 32768 up negative: 65535 prints as -1.
  text += "Channels: " + std::to_string(static_cast<std::int16_t>(caps.wChannels)) + CRLF;
  text += "Mid: " + std::to_string(static_cast<std::int16_t>(caps.wMid)) + CRLF;
  text += "Pid: " + std::to_string(static_cast<std::int16_t>(caps.wPid)) + CRLF;
  text += CRLF;
  return text;
}

// Replaces any earlier report of that name. A diagnostic aid only: a report
// that cannot be written is noted on standard error and left out.
void WriteReportFile(const std::string& name, const std::string& text) {
  DiagnosticFile file(name, /*append=*/false);
  if (!file.is_open()) return;
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  file.finish();
}

}  // namespace

MMRESULT OpenWaveInDevice() {
  FillVoiceFormat(Module1.InputFormat);
  const MMRESULT result =
      waveInOpen(&Module1.hWaveIn, WAVE_MAPPER, &Module1.InputFormat, 0, 0, CALLBACK_NULL);
  // Runs before the result is checked, so debug mode shows the handle variable after a failed open
  // too.
  if (Module1.IsDebug) ShowWaveInHandle();
  if (result != MMSYSERR_NOERROR) {
    ShowWaveInOpenFailure(result);
    return result;
  }
  // The query's result is dropped here, so a failed report does not fail the open.
  if (Module1.IsDebug) WriteWaveInCapsReport();
  return MMSYSERR_NOERROR;
}

MMRESULT OpenWaveOutDevice() {
  FillVoiceFormat(Module1.OutputFormat);
  const MMRESULT result =
      waveOutOpen(&Module1.hWaveOut, WAVE_MAPPER, &Module1.OutputFormat, 0, 0, CALLBACK_NULL);
  if (Module1.IsDebug) ShowWaveOutHandle();
  // MMSYSERR_ALLOCATED gets a box here like any other failure, whereas the loopback start takes it
  // as the cue for half-duplex.
  if (result != MMSYSERR_NOERROR) {
    ShowWaveOutOpenFailure(result);
    return result;
  }
  if (Module1.IsDebug) WriteWaveOutCapsReport();
  return MMSYSERR_NOERROR;
}

void CloseWaveInDevice() {
  // The reset must come first: closing while buffers are still queued fails with
  // WAVERR_STILLPLAYING.
  waveInReset(Module1.hWaveIn);
  waveInClose(Module1.hWaveIn);
}

void CloseWaveOutDevice() {
  waveOutReset(Module1.hWaveOut);
  waveOutClose(Module1.hWaveOut);
}

std::string WaveFormatsToText(DWORD formats) {
  std::string text;
  for (const FormatLabel& entry : kFormatLabels) {
    // Bits outside the table are ignored. WAVE_FORMAT_1M08 | WAVE_FORMAT_2M08 gives two lines,
    // 11.025 kHz before 22.05 kHz.
    if (formats & entry.bit) text += std::string(CRLF) + entry.label;
  }
  return text;
}

void FillVoiceFormat(WAVEFORMATEX& format) {
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 22050;
  format.wBitsPerSample = 8;
  // With one channel a frame is one sample: 8 / 8 = 1 byte, hence 22050 bytes per second below,
  // and an 8192-byte loopback buffer lasts about 0.37 s.
  format.nBlockAlign = format.wBitsPerSample / 8;
  format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  format.cbSize = 0;
}

void ShowWaveInHandle() { platform::MsgBox("wavein handle: " + std::to_string(Module1.hWaveIn)); }

void ShowWaveOutHandle() {
  platform::MsgBox("waveout handle: " + std::to_string(Module1.hWaveOut));
}

MMRESULT WriteWaveInCapsReport() {
  // The open handle is passed where a device number could stand, so the device must already be
  // open.
  const MMRESULT result =
      waveInGetDevCapsA(Module1.hWaveIn, &Module1.WaveInCaps, SIZEOF_WAVEINCAPS);
  WriteReportFile("waveincaps.txt", CapsReportText(Module1.WaveInCaps));
  return result;
}

MMRESULT WriteWaveOutCapsReport() {
  const MMRESULT result =
      waveOutGetDevCapsA(Module1.hWaveOut, &Module1.WaveOutCaps, SIZEOF_WAVEOUTCAPS);
  // Written whatever the query returned; the caller learns of a failure only from the result.
  WriteReportFile("waveoutcaps.txt", CapsReportText(Module1.WaveOutCaps));
  return result;
}
