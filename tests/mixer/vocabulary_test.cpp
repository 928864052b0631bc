/*
 * Checks the functions that turn mixer constants into names, and the pair that converts between a
 * 32-bit pattern and a double. Tables of values and expected names drive one suite for each naming
 * function. A value without an exact entry must give "Unknown"; control flags differ, as stray
 * bits are ignored there and no known flag gives "Not Set". The conversions are checked as round
 * trips, then for rounding and for input outside the unsigned 32-bit range.
 */
#include "mixer/vocabulary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

struct NameCase {
  DWORD value;
  const char* name;
};

// Hex keeps class and flag bits readable in a failure: 0x50030001 would otherwise show as
// 1342373889.
void PrintTo(const NameCase& c, std::ostream* os) { *os << std::hex << "0x" << c.value; }

class ControlTypeNameTest : public ::testing::TestWithParam<NameCase> {};
TEST_P(ControlTypeNameTest, NamesWholeValue) {
  EXPECT_EQ(ControlTypeName(GetParam().value), GetParam().name);
}
// A lookup by class or by masked bits would still name 0x50030005 and 0x50030101, both in the
// fader class 0x50000000. Expecting "Unknown" rules that out.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlTypeNameTest,
    ::testing::Values(NameCase{0x00000000, "MIXERCONTROL_CONTROLTYPE_CUSTOM"},
                      NameCase{0x10020001, "MIXERCONTROL_CONTROLTYPE_PEAKMETER"},
                      NameCase{0x20010002, "MIXERCONTROL_CONTROLTYPE_MUTE"},
                      NameCase{0x21010000, "MIXERCONTROL_CONTROLTYPE_BUTTON"},
                      NameCase{0x50030001, "MIXERCONTROL_CONTROLTYPE_VOLUME"},
                      NameCase{0x61030000, "MIXERCONTROL_CONTROLTYPE_MILLITIME"},
                      NameCase{0x70010001, "MIXERCONTROL_CONTROLTYPE_MUX"},
                      NameCase{0x71010001, "MIXERCONTROL_CONTROLTYPE_MIXER"},
                      // Missing from the table, or a known value with a stray bit.
                      NameCase{0x50040000, "Unknown"}, NameCase{0x50030005, "Unknown"},
                      NameCase{0x50030001 | 0x100, "Unknown"}, NameCase{0xFFFFFFFF, "Unknown"}));

class ComponentTypeNameTest : public ::testing::TestWithParam<NameCase> {};
TEST_P(ComponentTypeNameTest, NamesWholeValue) {
  EXPECT_EQ(ComponentTypeName(GetParam().value), GetParam().name);
}
// 9 and 0x100B are the first values past the destination and source ranges. 0 and 0x1000 are also
// the UNDEFINED constants of the Windows headers; the FIRST names must win. 0x80000004 is the
// speakers value with one extra top bit.
INSTANTIATE_TEST_SUITE_P(
    Table, ComponentTypeNameTest,
    ::testing::Values(NameCase{0, "MIXERLINE_COMPONENTTYPE_DST_FIRST"},
                      NameCase{4, "MIXERLINE_COMPONENTTYPE_DST_SPEAKERS"},
                      NameCase{7, "MIXERLINE_COMPONENTTYPE_DST_WAVEIN"},
                      NameCase{8, "MIXERLINE_COMPONENTTYPE_DST_VOICEIN"}, NameCase{9, "Unknown"},
                      NameCase{0x1000, "MIXERLINE_COMPONENTTYPE_SRC_FIRST"},
                      NameCase{0x1003, "MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE"},
                      NameCase{0x1008, "MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT"},
                      NameCase{0x100A, "MIXERLINE_COMPONENTTYPE_SRC_ANALOG"},
                      NameCase{0x100B, "Unknown"}, NameCase{0x80000004, "Unknown"}));

class LineStatusNameTest : public ::testing::TestWithParam<NameCase> {};
// 0x80000001 is SOURCE and ACTIVE together and gets "Unknown", not two names joined as for control
// flags.
TEST_P(LineStatusNameTest, NamesOnlySingleFlags) {
  EXPECT_EQ(LineStatusName(GetParam().value), GetParam().name);
}
INSTANTIATE_TEST_SUITE_P(Table, LineStatusNameTest,
                         ::testing::Values(NameCase{1, "MIXERLINE_LINEF_ACTIVE"},
                                           NameCase{0x8000, "MIXERLINE_LINEF_DISCONNECTED"},
                                           NameCase{0x80000000, "MIXERLINE_LINEF_SOURCE"},
                                           NameCase{0x80000001, "Unknown"},
                                           NameCase{0, "Unknown"}));

class ControlClassNameTest : public ::testing::TestWithParam<NameCase> {};
// The function does no masking, so a caller has to keep just the top four bits: 0x50030001 &
// 0xF0000000 is 0x50000000, the fader class.
TEST_P(ControlClassNameTest, NamesClass) {
  EXPECT_EQ(ControlClassName(GetParam().value), GetParam().name);
}
INSTANTIATE_TEST_SUITE_P(Table, ControlClassNameTest,
                         ::testing::Values(NameCase{0x00000000, "MIXERCONTROL_CT_CLASS_CUSTOM"},
                                           NameCase{0x10000000, "MIXERCONTROL_CT_CLASS_METER"},
                                           NameCase{0x50000000, "MIXERCONTROL_CT_CLASS_FADER"},
                                           NameCase{0x70000000, "MIXERCONTROL_CT_CLASS_LIST"},
                                           NameCase{0x80000000, "Unknown"},
                                           NameCase{0xF0000000, "Unknown"},
                                           // An unmasked type is not a class.
                                           NameCase{0x50030001, "Unknown"}));

class ControlFlagsNameTest : public ::testing::TestWithParam<NameCase> {};
TEST_P(ControlFlagsNameTest, ListsFlagsInFixedOrder) {
  EXPECT_EQ(ControlFlagsName(GetParam().value), GetParam().name);
}
// The order is UNIFORM, DISABLED, MULTIPLE, which is not the order of the bits (0, 31, 1).
// 0x7FFFFFFD has all bits but 1 and 31, so UNIFORM alone is left.
INSTANTIATE_TEST_SUITE_P(Table, ControlFlagsNameTest,
                         ::testing::Values(NameCase{0, "Not Set"}, NameCase{4, "Not Set"},
                                           NameCase{1, "UNIFORM"}, NameCase{2, "MULTIPLE"},
                                           NameCase{3, "UNIFORM, MULTIPLE"},
                                           NameCase{0x80000000, "DISABLED"},
                                           NameCase{0x80000002, "DISABLED, MULTIPLE"},
                                           NameCase{0x80000003, "UNIFORM, DISABLED, MULTIPLE"},
                                           NameCase{0x7FFFFFFD, "UNIFORM"}));

// The pattern is unsigned so that the table can list 0x80000000 and above, which brace
// initialisation would refuse to narrow into a signed field.
struct ConversionCase {
  std::uint32_t pattern;
  double unsignedValue;
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << std::hex << "0x" << c.pattern; }

class UnsignedConversionTest : public ::testing::TestWithParam<ConversionCase> {};
// The signed integer merely carries the bits: 0xFFFF0000 is -65536 as std::int32_t but must become
// 4294901760.0. Exact comparison works because a double holds every 32-bit integer without loss.
TEST_P(UnsignedConversionTest, RoundTrips) {
  const auto pattern = static_cast<std::int32_t>(GetParam().pattern);
  EXPECT_EQ(UnsignedToDouble(pattern), GetParam().unsignedValue);
  EXPECT_EQ(DoubleToUnsigned(GetParam().unsignedValue), pattern);
}
INSTANTIATE_TEST_SUITE_P(Table, UnsignedConversionTest,
                         ::testing::Values(ConversionCase{0, 0.0}, ConversionCase{1, 1.0},
                                           ConversionCase{0x7FFFFFFF, 2147483647.0},
                                           ConversionCase{0x80000000, 2147483648.0},
                                           ConversionCase{0xFFFF0000, 4294901760.0},
                                           ConversionCase{0xFFFFFFFF, 4294967295.0}));

TEST(DoubleToUnsignedTest, RoundsToNearestWholeNumber) {
  EXPECT_EQ(DoubleToUnsigned(41.6), 42);
  // Rounds to 2147483648, whose bits are the lowest std::int32_t. That is written as -2147483647 -
  // 1 because 2147483648 does not fit an int.
  EXPECT_EQ(DoubleToUnsigned(2147483647.6), std::int32_t{-2147483647 - 1});
  EXPECT_EQ(DoubleToUnsigned(4294901759.6), static_cast<std::int32_t>(0xFFFF0000));
}

// Too large gives all bits set, which reads as -1 when signed and 4294967295 when unsigned. C++
// leaves the cast of an out-of-range double undefined, so the range has to be settled before
// casting. NaN fails every ordered comparison, so a clamp made of comparisons alone could let it
// through.
TEST(DoubleToUnsignedTest, ClampsValuesOutsideTheRange) {
  EXPECT_EQ(DoubleToUnsigned(-1.0), 0);
  EXPECT_EQ(DoubleToUnsigned(4294967296.0), -1);
  EXPECT_EQ(DoubleToUnsigned(1e300), -1);
  EXPECT_EQ(DoubleToUnsigned(std::numeric_limits<double>::infinity()), -1);
  EXPECT_EQ(DoubleToUnsigned(std::nan("")), 0);
}

}  // namespace
