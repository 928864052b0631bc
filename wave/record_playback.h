// Half-duplex mode: record up to 65536 bytes (about three seconds), then
// play the sample back. Both commands share one block; the captions of
// cmdRecord and cmdPlayback carry each command's state, and the tick runs a
// command again once its buffer is done.
#pragma once

// Allocates the zero-filled 65536-byte block into BufferHandles(0) and points
// record header 0 and playback header 0 at it, with their flags cleared.
void AllocateSoundBuffer();

// Starts a recording when the caption reads "&Record", else stops it.
void cmdRecord_Click();

// Starts a playback when the caption reads "&Playback", else stops it.
void cmdPlayback_Click();
