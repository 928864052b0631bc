// Opening and closing the wave input and output devices for record and
// playback, the debug-mode handle boxes and the capability reports
// "waveincaps.txt" and "waveoutcaps.txt".
#pragma once

#include <string>

#include "platform/multimedia.h"

// Open the device behind WAVE_MAPPER with the voice format, without
// notification. Return the open call's result (0 on success, after which
// hWaveIn / hWaveOut holds the handle); a failure has already been shown.
MMRESULT OpenWaveInDevice();
MMRESULT OpenWaveOutDevice();

// Reset (every queued buffer comes back done), then close the handle that
// hWaveIn / hWaveOut holds. Failures are ignored; the handle keeps its value.
void CloseWaveInDevice();
void CloseWaveOutDevice();

// One line per supported standard format, each preceded by CR LF, ordered by
// rate, then mono before stereo, then 8-bit before 16-bit.
std::string WaveFormatsToText(DWORD formats);

// The voice format: PCM, one channel, 22050 samples per second, 8 bits.
void FillVoiceFormat(WAVEFORMATEX& format);

// Debug mode: "wavein handle: <n>" / "waveout handle: <n>", unsigned decimal.
void ShowWaveInHandle();
void ShowWaveOutHandle();

// Query the open device's capabilities into WaveInCaps / WaveOutCaps (a
// failed query leaves the previous contents) and write them as a new
// "waveincaps.txt" / "waveoutcaps.txt". Returns the query's result. A report
// that cannot be written is skipped: the device is open and usable anyway.
MMRESULT WriteWaveInCapsReport();
MMRESULT WriteWaveOutCapsReport();
