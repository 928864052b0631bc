#include "app/sliders.h"

#include <QSlider>

#include "app/Form2.h"
#include "app/Module1.h"
#include "mixer/control_value.h"

namespace {

// Discovery fills a control record it binds; a control it did not find keeps
// an all-zero record. Identifier 0 can name a real control of some back end,
// so such a slider writes nothing rather than hitting whatever control that is.
bool IsBound(const MIXERCONTROL& control) { return control.cbStruct != 0; }

void WriteSliderPosition(const QSlider* slider, const MIXERCONTROL& control,
                         std::int16_t channels) {
  if (!IsBound(control)) return;
  const std::int32_t position = slider->value();
  SetVolumeControl(Form2->MixerId, control, position, channels);
}

}  // namespace

void sldrMicVol_MouseUp() {
  WriteSliderPosition(Form2->sldrMicVol, Module1.MicVolumeControl, Module1.MicVolumeChannels);
}

void sldrOutVol_MouseUp() {
  WriteSliderPosition(Form2->sldrOutVol, Module1.MasterVolumeControl, Module1.MasterVolumeChannels);
}

void sldrWaveOut_MouseUp() {
  WriteSliderPosition(Form2->sldrWaveOut, Module1.WaveOutVolumeControl,
                      Module1.WaveOutVolumeChannels);
}
