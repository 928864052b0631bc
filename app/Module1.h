// The one process-wide state block of the setup utility. Everything that
// outlives a single window event lives here; the routines of the window,
// mixer and wave modules read and write it by these names.
#pragma once

#include <cstdint>

#include "platform/memory.h"
#include "platform/multimedia.h"

// Flags are 16-bit Booleans: True is -1 (all bits set), False is 0, and any
// non-zero value reads as True.
using Boolean = std::int16_t;
inline constexpr Boolean True = -1;
inline constexpr Boolean False = 0;

struct Module1State {
  // Mode and status flags
  Boolean IsDebug = False;
  Boolean IsHalfDuplex = False;
  Boolean IsLoopbackRunning = False;
  Boolean IsRecording = False;
  Boolean IsPlaying = False;
  Boolean IsBufferAllocated = False;
  Boolean HasInputMeter = False;
  Boolean HasOutputMeter = False;

  // Handles
  HWND hDesktopWnd = 0;
  HMIXER hMixer = 0;
  HWAVEIN hWaveIn = 0;
  HWAVEOUT hWaveOut = 0;

  // Result of the latest multimedia call, and the text of a failed wave call
  std::int32_t LastResult = 0;
  char ErrorText[200] = {};

  // Formats
  WAVEFORMATEX InputFormat = {};
  WAVEFORMATEX OutputFormat = {};

  // Sound buffers and their headers
  HGLOBAL BufferHandles[2] = {};
  WAVEHDR WaveInHeaders[2] = {};
  WAVEHDR WaveOutHeaders[2] = {};
  std::int16_t LoopbackIndex = 0;

  // Bound controls: the control record plus the channel count of its line
  MIXERCONTROL MasterVolumeControl = {};
  std::int16_t MasterVolumeChannels = 0;
  MIXERCONTROL MicVolumeControl = {};
  std::int16_t MicVolumeChannels = 0;
  MIXERCONTROL WaveOutVolumeControl = {};
  std::int16_t WaveOutVolumeChannels = 0;
  MIXERCONTROL InputMeterControl = {};
  std::int16_t InputMeterChannels = 0;
  MIXERCONTROL OutputMeterControl = {};
  std::int16_t OutputMeterChannels = 0;

  // Device capabilities (debug mode)
  WAVEINCAPS WaveInCaps = {};
  WAVEOUTCAPS WaveOutCaps = {};

  // Counts kept by mixer discovery
  std::int16_t MixerCount = 0;
  std::int16_t DestinationCount = 0;
  std::int16_t SourceCount = 0;
  std::int16_t ControlCount = 0;
};

// Exactly one instance, zeroed at process start. Tests start each case from
// a fresh block with `Module1 = Module1State{}`.
extern Module1State Module1;
