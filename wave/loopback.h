// The full-duplex loopback test: what the input device records is played on
// the output device one buffer later. The tick (app/tick.h) hands each
// filled buffer over; these routines start and stop the test.
#pragma once

// The Start Test / Stop Test command; the caption of cmdTest is its state.
void cmdTest_Click();

// Opens both devices and starts capture into the first of two 8192-byte
// buffers. When the output device is busy, switches to half-duplex mode
// instead. Does nothing while the test is already running.
void StartLoopbackTest();

// Stops both devices, releases the headers and the two buffers.
void StopLoopbackTest();
