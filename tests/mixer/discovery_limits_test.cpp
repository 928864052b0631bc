// Discovery against a back end that reports absurd counts: every buffer is
// sized from those counts, so none may overflow or be written through when
// it cannot be had.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>

#include "app/Module1.h"
#include "mixer/discovery.h"
#include "platform/backend_registry.h"
#include "platform/virtual/virtual_backend.h"
#include "tests/mixer/mixer_fixture.h"

namespace mixertest {
namespace {

using ::testing::ElementsAre;

// One mixer with one speakers destination whose counts the test chooses;
// every control of the line is `control`. It counts what reaches it.
class CountingBackend : public platform::Backend {
 public:
  // The line record handed out for destination 0. It starts zeroed, so a test sets just the fields
  // it needs; cConnections stays 0 in the parameterised cases, which leaves the walk no source to
  // ask for.
  MIXERLINE destination{};
  MIXERCONTROL control{};
  int controlListCalls = 0;
  // Reads of values, reads of item texts and writes share this counter, so 0 means that none of
  // the three reached the back end.
  int detailCalls = 0;

  UINT mixerCount() override { return 1; }
  MMRESULT mixerCaps(UINT, MIXERCAPS& caps) override {
    caps.cDestinations = 1;
    return MMSYSERR_NOERROR;
  }
  // Answers a query by destination index for destination 0 and nothing else. A source query gets
  // MIXERR_INVALLINE, which SharedCountsSaturate relies on to end its walk.
  MMRESULT lineInfo(UINT, DWORD query, MIXERLINE& line) override {
    if (query != MIXER_GETLINEINFOF_DESTINATION || line.dwDestination != 0) {
      return MIXERR_INVALLINE;
    }
    // The struct copy below would overwrite the size the caller filled in with the one held by
    // destination, so it is saved first and put back.
    const DWORD cbStruct = line.cbStruct;
    line = destination;
    line.cbStruct = cbStruct;
    return MMSYSERR_NOERROR;
  }
  MMRESULT lineControls(UINT, DWORD, std::span<MIXERCONTROL> controls) override {
    ++controlListCalls;
    for (MIXERCONTROL& c : controls) c = control;
    return MMSYSERR_NOERROR;
  }
  MMRESULT getControlValues(UINT, DWORD, DWORD, DWORD, std::span<LONG> values) override {
    ++detailCalls;
    for (LONG& v : values) v = 0;
    return MMSYSERR_NOERROR;
  }
  MMRESULT getControlListText(UINT, DWORD, DWORD, DWORD,
                              std::span<MIXERCONTROLDETAILS_LISTTEXT> texts) override {
    ++detailCalls;
    for (auto& t : texts) t = {};
    return MMSYSERR_NOERROR;
  }
  MMRESULT setControlValues(UINT, DWORD, DWORD, DWORD, std::span<const LONG>) override {
    ++detailCalls;
    return MMSYSERR_NOERROR;
  }
  UINT waveInCount() override { return 0; }
  UINT waveOutCount() override { return 0; }
  MMRESULT waveInCaps(UINT, WAVEINCAPS&) override { return MMSYSERR_BADDEVICEID; }
  MMRESULT waveOutCaps(UINT, WAVEOUTCAPS&) override { return MMSYSERR_BADDEVICEID; }
  MMRESULT openWaveIn(UINT, const WAVEFORMATEX&,
                      std::unique_ptr<platform::WaveInStream>&) override {
    return MMSYSERR_BADDEVICEID;
  }
  MMRESULT openWaveOut(UINT, const WAVEFORMATEX&,
                       std::unique_ptr<platform::WaveOutStream>&) override {
    return MMSYSERR_BADDEVICEID;
  }
};

struct LimitCase {
  const char* name;
  DWORD lineChannels;
  DWORD lineControls;
  DWORD controlType;
  DWORD controlFlags;
  DWORD controlItems;
  bool succeeds;         // else "Could not obtain audio controls."
  int controlListCalls;  // what reached the back end
  int detailCalls;
};
// Found by googletest through argument-dependent lookup, so it has to stay in the namespace of
// LimitCase.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class DiscoveryLimitsTest : public MixerTest, public ::testing::WithParamInterface<LimitCase> {
 protected:
  // The installed back end outlasts the test body. Putting a built-in card back keeps the counting
  // one from answering later tests.
  ~DiscoveryLimitsTest() override {
    platform::InstallBackend(platform::virtualcard::CreateBuiltIn(
        std::make_shared<platform::virtualcard::ManualClock>()));
  }
};

TEST_P(DiscoveryLimitsTest, RefusesBuffersThatCannotBeHad) {
  const LimitCase& c = GetParam();
  auto backend = std::make_unique<CountingBackend>();
  // Taken before ownership moves into InstallBackend: backend is null after the move, and this
  // reference is how the test still reads the counters.
  CountingBackend& card = *backend;
  card.destination.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  card.destination.cChannels = c.lineChannels;
  card.destination.cControls = c.lineControls;
  card.control.dwControlID = 1;
  card.control.dwControlType = c.controlType;
  card.control.fdwControl = c.controlFlags;
  card.control.cMultipleItems = c.controlItems;
  platform::InstallBackend(std::move(backend));

  if (c.succeeds) {
    EXPECT_EQ(InitializeMixer(), True);
    EXPECT_TRUE(messages.messages().empty());
  } else {
    EXPECT_EQ(InitializeMixer(), False);
    EXPECT_THAT(messages.texts(),
                ElementsAre("Could not obtain audio controls.\r\rPlease click OK to quit."));
  }
  // The pair of counters tells where a refusal happened: 0 and 0 is before the control list was
  // requested, 1 and 0 is after the list but before any value, text or write.
  EXPECT_EQ(card.controlListCalls, c.controlListCalls);
  EXPECT_EQ(card.detailCalls, c.detailCalls);
}

constexpr DWORD kMost = 0xFFFFFFFF;

// Sizes behind the rows: kMost channels times kMost items is just under 2^64, so multiplying by an
// entry size overflows even 64 bits. The uniform list counts one channel, yet 0x10000000 values of
// four bytes are still 1 GiB. For the volume, 0x40000000 items of four bytes are exactly 2^32,
// which 32-bit arithmetic would wrap to 0.
INSTANTIATE_TEST_SUITE_P(
    Counts, DiscoveryLimitsTest,
    ::testing::Values(
        LimitCase{"HugeControlCount", 1, kMost, MIXERCONTROL_CONTROLTYPE_VOLUME, 1, 0, false, 0, 0},
        LimitCase{"ListEntriesOverflowSize", kMost, 1, MIXERCONTROL_CONTROLTYPE_MUX, 0, kMost,
                  false, 1, 0},
        LimitCase{"HugeUniformList", 2, 1, MIXERCONTROL_CONTROLTYPE_MUX, 1, 0x10000000, false, 1,
                  0},
        LimitCase{"VolumeWithHugeItemCount", 1, 1, MIXERCONTROL_CONTROLTYPE_VOLUME, 1, 0x40000000,
                  false, 1, 0},
        // A switch that cannot be written is skipped, as a refused write is.
        LimitCase{"MuteOnHugeLine", kMost, 1, MIXERCONTROL_CONTROLTYPE_MUTE, 0, 0, true, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The shared counts stop at 32767, the largest signed 16-bit value. Plain truncation to 16 bits
// would turn 40000 into -25536 and 70000 into 4464.
TEST_F(MixerTest, SharedCountsSaturate) {
  auto backend = std::make_unique<CountingBackend>();
  backend->destination.cControls = 40000;
  backend->destination.cConnections = 70000;
  platform::InstallBackend(std::move(backend));
  // The walk fails at the first source, which the back end does not have.
  EXPECT_EQ(InitializeMixer(), False);
  EXPECT_EQ(Module1.ControlCount, 32767);
  EXPECT_EQ(Module1.SourceCount, 32767);
  // This test runs on plain MixerTest, without the destructor of DiscoveryLimitsTest, so it
  // restores the built-in card itself.
  platform::InstallBackend(
      platform::virtualcard::CreateBuiltIn(std::make_shared<platform::virtualcard::ManualClock>()));
}

}  // namespace
}  // namespace mixertest
