// The three volume sliders: a mouse-button release on a slider writes its
// position to the slider's mixer control.
#pragma once

void sldrMicVol_MouseUp();
void sldrOutVol_MouseUp();
void sldrWaveOut_MouseUp();
