// Test helper: loads the virtual card file named by its argument and writes
// the value n to both channels of control 1 (a stereo control), for n = 1, 2,
// 3, ..., printing "wrote n" on standard output once each write has returned,
// until it is killed or has written 100000 values.
#include <cstdio>
#include <memory>

#include "platform/backend_registry.h"
#include "platform/multimedia.h"
#include "platform/virtual/virtual_backend.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: card_writer <card file>\n");
    return 2;
  }
  platform::InstallBackend(platform::virtualcard::CreateFromFile(argv[1]));
  for (LONG n = 1; n <= 100000; ++n) {
    LONG values[2] = {n, n};
    MIXERCONTROLDETAILS details{};
    details.cbStruct = SIZEOF_MIXERCONTROLDETAILS;
    details.dwControlID = 1;
    details.cChannels = 2;
    details.cbDetails = SIZEOF_MIXERCONTROLDETAILS_VALUE;
    details.paDetails = values;
    if (mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
      return 1;
    std::printf("wrote %d\n", static_cast<int>(n));
    std::fflush(stdout);
  }
  return 0;
}
