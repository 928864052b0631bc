// The window's 50 ms tick: all continuous work of the program. It hands each
// filled loopback buffer to the output device, ends a half-duplex recording
// or playback whose buffer is done, and refreshes the two level meters.
#pragma once

void Timer1_Timer();
