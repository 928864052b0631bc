// Mixer discovery: opens mixer device 0, walks its destinations, sources and
// controls while writing "mixerinfo.txt", binds the controls that matter for
// voice (the three volumes and the two peak meters) to the window's sliders
// and level meters, and prepares the mixer for a voice test.
#pragma once

#include "app/Module1.h"

// True when the whole walk is done. On a failure it tells the user
// ("... Please click OK to quit.") and returns False; the caller then closes
// the window.
Boolean InitializeMixer();
