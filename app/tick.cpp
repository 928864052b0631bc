#include "app/tick.h"

#include <cstdint>

#include "app/Form2.h"
#include "app/Module1.h"
#include "app/level_meter.h"
#include "mixer/control_value.h"
#include "platform/toolkit/toolkit.h"
#include "wave/record_playback.h"

namespace {

bool IsDone(const WAVEHDR& header) { return (header.dwFlags & WHDR_DONE) != 0; }

// Once the awaited input buffer is full, play it in place and queue the other
// one for capture. The whole buffer is played; the output header is prepared
// again before every write (a prepared header stays prepared).
void PumpLoopback() {
  const int k = Module1.LoopbackIndex;
  if (!IsDone(Module1.WaveInHeaders[k])) return;
  waveOutPrepareHeader(Module1.hWaveOut, &Module1.WaveOutHeaders[k], SIZEOF_WAVEHDR);
  waveOutWrite(Module1.hWaveOut, &Module1.WaveOutHeaders[k], SIZEOF_WAVEHDR);
  Module1.LoopbackIndex = k == 0 ? 1 : 0;
  waveInAddBuffer(Module1.hWaveIn, &Module1.WaveInHeaders[Module1.LoopbackIndex], SIZEOF_WAVEHDR);
}

// The commands find their captions reading "&Stop" and run their stop steps.
void StopFinishedHalfDuplex() {
  if (Module1.IsRecording && IsDone(Module1.WaveInHeaders[0])) {
    platform::Beep();
    cmdRecord_Click();
  }
  if (Module1.IsPlaying && IsDone(Module1.WaveOutHeaders[0])) cmdPlayback_Click();
}

// Peak meters may report negative peaks; the bar shows the magnitude, never
// beyond the control's maximum. Worked in 64 bits so that the most negative
// reading has a magnitude too.
void ShowPeak(LevelMeter* bar, const MIXERCONTROL& control, std::int16_t channels) {
  std::int64_t peak = GetVolumeControl(Form2->MixerId, control, channels);
  if (peak < 0) peak = -peak;
  if (peak > control.Bounds.lMaximum) peak = control.Bounds.lMaximum;
  bar->setValue(static_cast<int>(peak));
}

}  // namespace

void Timer1_Timer() {
  if (Module1.IsLoopbackRunning) PumpLoopback();
  if (Module1.IsHalfDuplex) StopFinishedHalfDuplex();
  if (Module1.HasInputMeter) {
    ShowPeak(Form2->ProgressBar1, Module1.InputMeterControl, Module1.InputMeterChannels);
  }
  if (Module1.HasOutputMeter) {
    ShowPeak(Form2->ProgressBar2, Module1.OutputMeterControl, Module1.OutputMeterChannels);
  }
}
