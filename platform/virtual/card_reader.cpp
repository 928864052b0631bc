/*
 * Turns a parsed JSON card document into a Card by walking it from the top: mixers, their
 * destination lines, the sources under each destination and the controls on each line, then the
 * wave sections and the faults. Small checked getters read the values, supply a default where one
 * exists, and throw CardError at the first problem, placed by the Where handed down beside the
 * JSON. Before a mixer's lines are built, a separate pass reserves the IDs they state, so that an
 * assigned ID cannot clash with one stated further on.
 */
#include "platform/virtual/card_reader.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include "platform/virtual/type_names.h"
#include "platform/virtual/wav_file.h"

namespace platform::virtualcard {

namespace {

using Json = nlohmann::ordered_json;

// The place of a value in the document, both for messages
// ("mixers[0].destinations[1]") and as a JSON pointer ("/mixers/0/destinations/1").
struct Where {
  std::string text;
  std::string pointer;

  // The key goes into the pointer without the escaping that JSON Pointer asks for with ~ and /, so
  // it must hold neither; the callers pass fixed names. At the top level text is empty, and no
  // leading dot is added.
  Where key(std::string_view k) const {
    return {text.empty() ? std::string(k) : text + "." + std::string(k),
            pointer + "/" + std::string(k)};
  }
  Where index(std::size_t i) const {
    return {text + "[" + std::to_string(i) + "]", pointer + "/" + std::to_string(i)};
  }
};

// An empty place means the document itself, so the message then stands without a prefix.
[[noreturn]] void Fail(const Where& where, const std::string& problem) {
  throw CardError(where.text.empty() ? problem : where.text + ": " + problem);
}

std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

const Json& RequireObject(const Json& j, const Where& where) {
  if (!j.is_object()) Fail(where, "expected an object, found " + std::string(j.type_name()));
  return j;
}

// Unknown keys are errors because a misspelt optional key would otherwise quietly give way to its
// default. j must already be known to be an object.
void CheckKeys(const Json& j, const Where& where, std::initializer_list<std::string_view> allowed) {
  for (const auto& [key, value] : j.items())
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
      Fail(where, "unknown key \"" + key + "\"");
}

// A key whose value is null counts as present: the result points at that null, and the getters'
// type checks reject it instead of using the fallback. The pointer leads into the document and is
// good only while the document stays unchanged.
const Json* Find(const Json& j, std::string_view key) {
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

const Json& Require(const Json& j, const Where& where, std::string_view key) {
  const Json* value = Find(j, key);
  if (value == nullptr) Fail(where, "missing key \"" + std::string(key) + "\"");
  return *value;
}

std::int64_t WholeNumber(const Json& j, const Where& where, std::int64_t min, std::int64_t max) {
  if (!j.is_number_integer()) Fail(where, "expected a whole number, found " + j.dump());
  // Values beyond the int64 range must be caught before the conversion below, where
  // 18446744073709551615 would turn into -1 and pass wherever negative numbers are allowed. The
  // cast of max relies on max not being negative.
  if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(max))
    Fail(where, j.dump() + " is out of range (" + std::to_string(min) + " to " +
                    std::to_string(max) + ")");
  const std::int64_t value = j.get<std::int64_t>();
  if (value < min || value > max)
    Fail(where, j.dump() + " is out of range (" + std::to_string(min) + " to " +
                    std::to_string(max) + ")");
  return value;
}

// The fallback is returned without a range check, so the caller must pass one that already fits
// the field.
std::int64_t WholeNumber(const Json& obj, const Where& where, std::string_view key,
                         std::int64_t fallback, std::int64_t min, std::int64_t max) {
  const Json* j = Find(obj, key);
  return j == nullptr ? fallback : WholeNumber(*j, where.key(key), min, max);
}

constexpr std::int64_t kDwordMax = 0xFFFFFFFF;
constexpr std::int64_t kWordMax = 0xFFFF;
// A 32-bit field may be written signed or unsigned: -2147483648 to 4294967295.
constexpr std::int64_t kLongMin = -2147483648LL;

DWORD Dword(const Json& obj, const Where& where, std::string_view key, DWORD fallback) {
  return static_cast<DWORD>(WholeNumber(obj, where, key, fallback, 0, kDwordMax));
}
WORD Word(const Json& obj, const Where& where, std::string_view key, WORD fallback) {
  return static_cast<WORD>(WholeNumber(obj, where, key, fallback, 0, kWordMax));
}
// Keeps the low 32 bits, so both spellings of a bit pattern give the same LONG: 4294967295 and -1
// both become -1. The callers check the range first.
LONG Bits32(std::int64_t value) { return static_cast<LONG>(static_cast<DWORD>(value)); }

double Number(const Json& obj, const Where& where, std::string_view key, double fallback,
              double min, double max) {
  const Json* j = Find(obj, key);
  if (j == nullptr) return fallback;
  if (!j->is_number()) Fail(where.key(key), "expected a number, found " + j->dump());
  const double value = j->get<double>();
  // Written as a negated in-range test so that NaN, for which both comparisons are false, is
  // refused too.
  if (!(value >= min && value <= max))
    Fail(where.key(key), j->dump() + " is out of range (" + std::to_string(min) + " to " +
                             std::to_string(max) + ")");
  return value;
}

std::string TextValue(const Json& j, const Where& where, std::size_t maxLength) {
  if (!j.is_string()) Fail(where, "expected a string, found " + j.dump());
  std::string value = j.get<std::string>();
  // The length is counted in bytes. With kAnyLength, the largest size_t, this condition is never
  // true.
  if (value.size() > maxLength)
    Fail(where, "\"" + value + "\" is longer than " + std::to_string(maxLength) + " characters");
  if (value.find('\0') != std::string::npos) Fail(where, "contains a NUL character");
  return value;
}

std::string Text(const Json& obj, const Where& where, std::string_view key,
                 const std::string& fallback, std::size_t maxLength) {
  const Json* j = Find(obj, key);
  return j == nullptr ? fallback : TextValue(*j, where.key(key), maxLength);
}

// Names are kept whole, however long, as a sound server may report them; the
// back end cuts each to the record field it fills.
constexpr std::size_t kAnyLength = std::string::npos;

const Json& Array(const Json& j, const Where& where) {
  if (!j.is_array()) Fail(where, "expected an array, found " + std::string(j.type_name()));
  return j;
}

const Json* OptionalArray(const Json& obj, const Where& where, std::string_view key) {
  const Json* j = Find(obj, key);
  // Called for its check alone: a missing key is fine and gives null, but a value of another type
  // ends the read.
  if (j != nullptr) Array(*j, where.key(key));
  return j;
}

// A type given by its constant's name or by its number.
DWORD TypeValue(const Json& obj, const Where& where, std::string_view key,
                std::optional<DWORD> (*fromName)(std::string_view), const char* what) {
  const Json& j = Require(obj, where, key);
  if (j.is_string()) {
    const auto value = fromName(j.get<std::string>());
    if (!value) Fail(where.key(key), "unknown " + std::string(what) + " " + j.dump());
    return *value;
  }
  if (!j.is_number_integer())
    Fail(where.key(key), "expected a " + std::string(what) + " name or number, found " + j.dump());
  // A number is accepted without asking whether a name exists for it, so a card can carry types
  // that fromName does not know.
  return static_cast<DWORD>(WholeNumber(j, where.key(key), 0, kDwordMax));
}

// Gives out IDs. Those the file states are reserved first (and must be
// unique); the others are assigned in walk order, each from a preferred
// value upwards to the next free one.
class IdPool {
 public:
  explicit IdPool(const char* what) : what_(what) {}

  void reserve(const Json& obj, const Where& where, std::string_view key) {
    const Json* j = Find(obj, key);
    if (j == nullptr) return;
    const auto id = static_cast<DWORD>(WholeNumber(*j, where.key(key), 0, kDwordMax));
    if (!used_.insert(id).second)
      Fail(where.key(key), std::string(what_) + " " + std::to_string(id) + " is used twice");
  }

  // The stated ID, or a free one.
  DWORD take(const Json& obj, std::string_view key, DWORD preferred) {
    // reserve() has already checked the range of a stated ID and recorded it, so it is simply read
    // back. An object that never went through reserve() would escape the check for duplicates.
    if (const Json* j = Find(obj, key)) return j->get<DWORD>();
    // With 1 and 2 in use, a preferred 1 gives 3. The result is recorded at once so that no later
    // call gives it out again.
    DWORD id = preferred;
    while (used_.count(id) != 0) ++id;
    used_.insert(id);
    return id;
  }

 private:
  const char* what_;
  std::set<DWORD> used_;
};

// Methods that read an object first require its type, then check its keys, then fill the struct.
// The order of the reads matters where one field is the default or the size of another.
class CardReader {
 public:
  explicit CardReader(std::filesystem::path folder) : folder_(std::move(folder)) {}

  Card read(const Json& document) {
    const Where top;
    RequireObject(document, top);
    CheckKeys(document, top, {"mixers", "waveIn", "waveOut", "faults"});
    Card card;
    if (const Json* mixers = OptionalArray(document, top, "mixers"))
      for (std::size_t m = 0; m < mixers->size(); ++m)
        card.mixers.push_back(mixer((*mixers)[m], top.key("mixers").index(m)));
    // A missing section leaves the Card's initial values alone, whereas an empty object still
    // yields one device, the default count in waveDevices().
    if (const Json* in = Find(document, "waveIn")) waveIn(*in, top.key("waveIn"), card);
    if (const Json* out = Find(document, "waveOut")) waveOut(*out, top.key("waveOut"), card);
    if (const Json* faults = OptionalArray(document, top, "faults"))
      for (std::size_t i = 0; i < faults->size(); ++i)
        card.faults.push_back(fault((*faults)[i], top.key("faults").index(i)));
    return card;
  }

 private:
  // IDs are unique within one mixer.
  struct MixerIds {
    IdPool lines{"line ID"};
    IdPool controls{"control ID"};
    // The preferred ID for the next control that states none. It runs on across all lines of the
    // mixer rather than starting again on each.
    DWORD nextControl = 1;
  };

  // Reserves every ID the mixer's lines and controls state.
  static void reserveIds(const Json& destinations, const Where& where, MixerIds& ids) {
    // Entries of the wrong type are passed over here without an error, because line() and
    // control() meet them again and report them with their place.
    auto reserveLine = [&ids](const Json& line, const Where& lineWhere) {
      if (!line.is_object()) return;
      ids.lines.reserve(line, lineWhere, "lineId");
      const Json* controls = Find(line, "controls");
      if (controls == nullptr || !controls->is_array()) return;
      for (std::size_t c = 0; c < controls->size(); ++c)
        if ((*controls)[c].is_object())
          ids.controls.reserve((*controls)[c], lineWhere.key("controls").index(c), "controlId");
    };
    for (std::size_t d = 0; d < destinations.size(); ++d) {
      const Json& destination = destinations[d];
      reserveLine(destination, where.index(d));
      const Json* sources = destination.is_object() ? Find(destination, "sources") : nullptr;
      if (sources == nullptr || !sources->is_array()) continue;
      for (std::size_t s = 0; s < sources->size(); ++s)
        reserveLine((*sources)[s], where.index(d).key("sources").index(s));
    }
  }

  Mixer mixer(const Json& j, const Where& where) {
    RequireObject(j, where);
    CheckKeys(j, where, {"name", "mid", "pid", "driverVersion", "support", "destinations"});
    Mixer mixer;
    mixer.name = Text(j, where, "name", "Virtual Mixer", kAnyLength);
    mixer.mid = Word(j, where, "mid", 0);
    mixer.pid = Word(j, where, "pid", 0);
    mixer.driverVersion = Dword(j, where, "driverVersion", 0x0100);
    mixer.support = Dword(j, where, "support", 0);
    MixerIds ids;
    if (const Json* destinations = OptionalArray(j, where, "destinations")) {
      // Must come before the first call of line(). If destination 0 states no ID and destination 1
      // states 4294901760 (0xFFFF0000), destination 0 finds its preferred value in use and becomes
      // 0xFFFF0001. Without this pass both would end up with 0xFFFF0000.
      reserveIds(*destinations, where.key("destinations"), ids);
      for (std::size_t d = 0; d < destinations->size(); ++d)
        mixer.destinations.push_back(line((*destinations)[d], where.key("destinations").index(d),
                                          true, static_cast<DWORD>(d), 0, ids));
    }
    return mixer;
  }

  // Serves both levels. The sources keys are refused on a source, so the recursion goes one level
  // deep. d is the destination's index in either case, while s matters only for a source.
  Line line(const Json& j, const Where& where, bool isDestination, DWORD d, DWORD s,
            MixerIds& ids) {
    RequireObject(j, where);
    if (isDestination)
      CheckKeys(j, where,
                {"componentType", "lineId", "status", "channels", "name", "shortName",
                 "controlCount", "controls", "sourceCount", "sources"});
    else
      CheckKeys(j, where,
                {"componentType", "lineId", "status", "channels", "name", "shortName",
                 "controlCount", "controls"});
    Line line;
    // Destination d is 0xFFFF0000 + d; source s of destination d is
    // 0x10000 * (d + 1) + s, unless the file says otherwise.
    line.id = ids.lines.take(j, "lineId", isDestination ? 0xFFFF0000u + d : 0x10000u * (d + 1) + s);
    line.componentType =
        TypeValue(j, where, "componentType", ComponentTypeFromName, "component type");
    line.status = Dword(
        j, where, "status",
        isDestination ? MIXERLINE_LINEF_ACTIVE : MIXERLINE_LINEF_SOURCE | MIXERLINE_LINEF_ACTIVE);
    // Has to be set before the controls are read, since control() uses it to work out how many
    // values to expect.
    line.channels = static_cast<DWORD>(WholeNumber(j, where, "channels", 1, 1, 32));
    line.name = Text(j, where, "name", "", kAnyLength);
    line.shortName = Text(j, where, "shortName", line.name, kAnyLength);

    if (const Json* controls = OptionalArray(j, where, "controls")) {
      checkCount(j, where, "controlCount", controls->size(), "control");
      line.controls.reserve(controls->size());
      for (std::size_t c = 0; c < controls->size(); ++c)
        line.controls.push_back(control((*controls)[c], where.key("controls").index(c), line, ids));
    } else {
      // Without a list, a stated count must be 0: a controlCount of 3 fails as "3 controls"
      // against "0 controls".
      checkCount(j, where, "controlCount", 0, "control");
    }
    if (isDestination) {
      if (const Json* sources = OptionalArray(j, where, "sources")) {
        checkCount(j, where, "sourceCount", sources->size(), "source");
        line.sources.reserve(sources->size());
        // The call needs this-> because the local variable line hides the method of the same name.
        for (std::size_t i = 0; i < sources->size(); ++i)
          line.sources.push_back(this->line((*sources)[i], where.key("sources").index(i), false, d,
                                            static_cast<DWORD>(i), ids));
      } else {
        checkCount(j, where, "sourceCount", 0, "source");
      }
    }
    return line;
  }

  // A count the file states must agree with the list it describes.
  static void checkCount(const Json& j, const Where& where, std::string_view key,
                         std::size_t listed, const char* what) {
    const Json* stated = Find(j, key);
    if (stated == nullptr) return;
    const auto count = static_cast<std::size_t>(WholeNumber(*stated, where.key(key), 0, kDwordMax));
    if (count != listed)
      Fail(where, "the line says " + Plural(count, what) + " but lists " + Plural(listed, what));
  }

  Control control(const Json& j, const Where& where, const Line& line, MixerIds& ids) {
    RequireObject(j, where);
    CheckKeys(j, where,
              {"controlId", "controlType", "flags", "minimum", "maximum", "steps", "name",
               "shortName", "items", "meter", "values"});
    Control control;
    control.id = ids.controls.take(j, "controlId", ids.nextControl);
    // Counting goes on from the ID just used, stated or assigned: after a control that states 100,
    // the next one without an ID prefers 101.
    ids.nextControl = control.id + 1;
    control.jsonPointer = where.pointer;
    control.type = TypeValue(j, where, "controlType", ControlTypeFromName, "control type");
    control.flags = Dword(j, where, "flags", 0);
    const std::int64_t minimum = WholeNumber(j, where, "minimum", 0, kLongMin, kDwordMax);
    const std::int64_t maximum = WholeNumber(j, where, "maximum", 0, kLongMin, kDwordMax);
    // Compared in 64 bits, before narrowing: 0 to 4294967295 is a valid range, although its
    // maximum is then stored as the LONG -1.
    if (minimum > maximum)
      Fail(where,
           "minimum " + std::to_string(minimum) + " is above maximum " + std::to_string(maximum));
    control.minimum = Bits32(minimum);
    control.maximum = Bits32(maximum);
    // The default is the width of the range, so -32768 to 32767 gives 65535. The widest range
    // allowed spans 6442450943, more than a DWORD holds, hence the cap.
    control.steps = static_cast<DWORD>(
        WholeNumber(j, where, "steps", std::min(maximum - minimum, kDwordMax), 0, kDwordMax));
    control.name = Text(j, where, "name", "", kAnyLength);
    control.shortName = Text(j, where, "shortName", control.name, kAnyLength);
    if (const Json* items = OptionalArray(j, where, "items"))
      for (std::size_t i = 0; i < items->size(); ++i)
        control.items.push_back(TextValue((*items)[i], where.key("items").index(i), kAnyLength));
    // A value that is not a string equals neither word and ends in the same error.
    if (const Json* meter = Find(j, "meter")) {
      if (*meter == "input")
        control.meter = MeterLink::Input;
      else if (*meter == "output")
        control.meter = MeterLink::Output;
      else
        Fail(where.key("meter"), "expected \"input\" or \"output\", found " + meter->dump());
    }

    // A uniform control has one set of entries for the whole line, any other has one set per
    // channel. With 2 channels and 3 entries per channel, 6 values are expected, or 3 if the
    // control is uniform. A list of any other length is refused, not padded or cut.
    const std::size_t channels = control.uniform() ? 1 : line.channels;
    const std::size_t expected = channels * control.entriesPerChannel();
    if (const Json* values = OptionalArray(j, where, "values")) {
      if (values->size() != expected)
        Fail(where.key("values"), Plural(values->size(), "value") + " given, " +
                                      std::to_string(expected) + " expected (" +
                                      Plural(channels, "channel") + " x " +
                                      Plural(control.entriesPerChannel(), "item") + ")");
      for (std::size_t i = 0; i < values->size(); ++i)
        control.values.push_back(
            Bits32(WholeNumber((*values)[i], where.key("values").index(i), kLongMin, kDwordMax)));
    } else {
      // Every entry starts at the minimum, so values has the expected size whether or not the file
      // gives a list.
      control.values.assign(expected, control.minimum);
    }

    return control;
  }

  void waveIn(const Json& j, const Where& where, Card& card) {
    RequireObject(j, where);
    CheckKeys(j, where,
              {"devices", "name", "mid", "pid", "driverVersion", "formats", "channels", "signal"});
    card.waveIn = waveDevices(j, where, "Virtual Wave In");
    // The tone for a section without a signal key; an empty signal object gives the same one
    // through the defaults in signal().
    card.signal = Signal::Sine(440, 0.5);
    if (const Json* signal = Find(j, "signal"))
      card.signal = this->signal(*signal, where.key("signal"));
  }

  void waveOut(const Json& j, const Where& where, Card& card) {
    RequireObject(j, where);
    CheckKeys(j, where,
              {"devices", "name", "mid", "pid", "driverVersion", "formats", "channels", "support",
               "record"});
    // This replaces the whole struct, so support can only be set afterwards.
    card.waveOut = waveDevices(j, where, "Virtual Wave Out");
    card.waveOut.support = Dword(j, where, "support", 0);
    // The path operator drops folder_ when the text is an absolute path, so only relative paths
    // start from the folder.
    if (Find(j, "record") != nullptr) card.record = folder_ / Text(j, where, "record", "", 4096);
  }

  // Reads the keys that both wave sections share. The callers have already checked the object and
  // its keys, since each section allows a different set.
  WaveDevices waveDevices(const Json& j, const Where& where, const char* defaultName) {
    WaveDevices devices;
    devices.count = static_cast<UINT>(WholeNumber(j, where, "devices", 1, 0, 64));
    devices.name = Text(j, where, "name", defaultName, kAnyLength);
    devices.mid = Word(j, where, "mid", 0);
    devices.pid = Word(j, where, "pid", 0);
    devices.driverVersion = Dword(j, where, "driverVersion", 0x0100);
    devices.formats = Dword(j, where, "formats", WAVE_FORMAT_2M08);
    devices.channels = static_cast<WORD>(WholeNumber(j, where, "channels", 1, 1, 2));
    return devices;
  }

  Signal signal(const Json& j, const Where& where) {
    RequireObject(j, where);
    CheckKeys(j, where, {"frequency", "amplitude", "file"});
    if (Find(j, "file") != nullptr) {
      if (Find(j, "frequency") != nullptr || Find(j, "amplitude") != nullptr)
        Fail(where, "give either \"file\" or \"frequency\" and \"amplitude\", not both");
      const std::filesystem::path path = folder_ / Text(j, where, "file", "", 4096);
      WavSound sound;
      try {
        sound = ReadWav(path);
      } catch (const std::runtime_error& e) {
        // Turns the reader's error into a CardError that names the key and the file. Fail does not
        // return, so after this block sound holds what was read.
        Fail(where.key("file"), path.string() + ": " + e.what());
      }
      if (sound.samples.empty()) Fail(where.key("file"), path.string() + ": holds no sound");
      return Signal::Recording(std::move(sound.samples));
    }
    // Half the sample rate is the highest frequency that samples taken at that rate can represent.
    return Signal::Sine(Number(j, where, "frequency", 440, 0, kSampleRate / 2.0),
                        Number(j, where, "amplitude", 0.5, 0, 1));
  }

  static Fault fault(const Json& j, const Where& where) {
    RequireObject(j, where);
    CheckKeys(j, where,
              {"call", "result", "device", "destination", "source", "controlId", "flags"});
    Fault fault;
    fault.call = Text(j, where, "call", "", 64);
    // A missing call reads as an empty string, which matches no table entry and so fails below as
    // an unknown call.
    const FaultableCall* call = FindFaultableCall(fault.call);
    if (call == nullptr)
      Fail(where.key("call"),
           "unknown call \"" + fault.call + "\" (faults can name " + FaultableCallNames() + ")");
    // There is no default here: a fault must state its result, though 0 is allowed.
    fault.result = static_cast<MMRESULT>(
        WholeNumber(Require(j, where, "result"), where.key("result"), 0, kDwordMax));
    // A missing limit leaves the optional empty, which FindFault takes as matching any value; a
    // limit of 0 matches only 0. Limits that the call's table entry does not allow are refused.
    auto limit = [&](std::string_view key, bool applies, std::optional<DWORD>& out) {
      if (Find(j, key) == nullptr) return;
      if (!applies) Fail(where.key(key), fault.call + " cannot be limited by " + std::string(key));
      // The key is known to be present, so the fallback 0 is never used.
      out = Dword(j, where, key, 0);
    };
    limit("device", call->device, fault.limits.device);
    limit("destination", call->destination, fault.limits.destination);
    limit("source", call->source, fault.limits.source);
    limit("controlId", call->controlId, fault.limits.controlId);
    limit("flags", call->flags, fault.limits.flags);
    return fault;
  }

  std::filesystem::path folder_;
};

}  // namespace

Card ReadCard(const nlohmann::ordered_json& document, const std::filesystem::path& folder) {
  return CardReader(folder).read(document);
}

}  // namespace platform::virtualcard
