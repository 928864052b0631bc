// A test-only ALSA control plugin (ctl_type velmora_test): a card with a
// hardware-like mixer (Master, PCM, a microphone with a monitoring path and
// a capture side, Line, a Capture Source selector, Mic Boost, dB ranges),
// kept in memory. Every opening of the card sees the same values, as with a
// kernel card. The tests load the same module and drive it through the
// functions at the end: they change values as another program would (the
// openings get events), read what the back end wrote, and pull the card
// out, after which every call answers -ENODEV.
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Control {
  const char* name;
  int type;  // SND_CTL_ELEM_TYPE_*
  unsigned count;
  long minimum;
  long maximum;
  int dbMinimum;  // hundredths of a dB at `minimum`; dbStep 0 for none
  int dbStep;
  std::vector<const char*> items;
  std::vector<long> start;
};

// The card as a kernel driver of a simple codec would show it.
const std::vector<Control>& Layout() {
  static const std::vector<Control> layout = {
      {"Master Playback Volume", SND_CTL_ELEM_TYPE_INTEGER, 2, 0, 87, -6525, 75, {}, {60, 60}},
      {"Master Playback Switch", SND_CTL_ELEM_TYPE_BOOLEAN, 2, 0, 1, 0, 0, {}, {0, 0}},
      {"PCM Playback Volume", SND_CTL_ELEM_TYPE_INTEGER, 2, 0, 255, -5100, 20, {}, {200, 200}},
      {"PCM Playback Switch", SND_CTL_ELEM_TYPE_BOOLEAN, 2, 0, 1, 0, 0, {}, {1, 1}},
      {"Mic Playback Volume", SND_CTL_ELEM_TYPE_INTEGER, 2, 0, 31, -3450, 150, {}, {23, 23}},
      {"Mic Playback Switch", SND_CTL_ELEM_TYPE_BOOLEAN, 2, 0, 1, 0, 0, {}, {1, 1}},
      {"Mic Capture Volume", SND_CTL_ELEM_TYPE_INTEGER, 2, 0, 31, 0, 0, {}, {16, 16}},
      {"Line Playback Volume", SND_CTL_ELEM_TYPE_INTEGER, 2, 0, 31, -3450, 150, {}, {23, 23}},
      {"Line Playback Switch", SND_CTL_ELEM_TYPE_BOOLEAN, 2, 0, 1, 0, 0, {}, {0, 0}},
      {"Capture Volume", SND_CTL_ELEM_TYPE_INTEGER, 2, 0, 63, -1200, 75, {}, {40, 40}},
      {"Capture Switch", SND_CTL_ELEM_TYPE_BOOLEAN, 2, 0, 1, 0, 0, {}, {1, 1}},
      {"Capture Source", SND_CTL_ELEM_TYPE_ENUMERATED, 1, 0, 2, 0, 0, {"Mic", "Line", "CD"}, {1}},
      {"Mic Boost Volume", SND_CTL_ELEM_TYPE_INTEGER, 2, 0, 3, 0, 1000, {}, {0, 0}},
  };
  return layout;
}

struct Opening {
  snd_ctl_ext_t ext{};
  int pipe[2] = {-1, -1};
  std::deque<unsigned> events;  // control indexes with new values
  bool subscribed = false;
};

std::mutex mutex;
std::vector<std::vector<long>> values;  // per control, per channel
std::vector<Opening*> openings;
bool unplugged = false;

void ResetValues() {
  values.clear();
  for (const Control& control : Layout()) values.push_back(control.start);
  unplugged = false;
}

// Tells every opening that control `index` changed (lock held).
void Notify(unsigned index, const Opening* except) {
  for (Opening* opening : openings) {
    if (opening == except || !opening->subscribed) continue;
    opening->events.push_back(index);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(opening->pipe[1], &byte, 1);
  }
}

Opening& OpeningOf(snd_ctl_ext_t* ext) { return *static_cast<Opening*>(ext->private_data); }

void Close(snd_ctl_ext_t* ext) {
  Opening* opening = &OpeningOf(ext);
  {
    std::lock_guard<std::mutex> lock(mutex);
    std::erase(openings, opening);
  }
  close(opening->pipe[0]);
  close(opening->pipe[1]);
  delete opening;
}

int ElementCount(snd_ctl_ext_t*) { return static_cast<int>(Layout().size()); }

int ElementList(snd_ctl_ext_t*, unsigned offset, snd_ctl_elem_id_t* id) {
  snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_id_set_name(id, Layout().at(offset).name);
  return 0;
}

snd_ctl_ext_key_t FindElement(snd_ctl_ext_t*, const snd_ctl_elem_id_t* id) {
  const unsigned numid = snd_ctl_elem_id_get_numid(id);
  if (numid > 0 && numid <= Layout().size()) return numid - 1;
  const char* name = snd_ctl_elem_id_get_name(id);
  for (std::size_t i = 0; i < Layout().size(); ++i) {
    if (std::strcmp(Layout()[i].name, name) == 0) return i;
  }
  return SND_CTL_EXT_KEY_NOT_FOUND;
}

int GetAttribute(snd_ctl_ext_t*, snd_ctl_ext_key_t key, int* type, unsigned* access,
                 unsigned* count) {
  std::lock_guard<std::mutex> lock(mutex);
  if (unplugged) return -ENODEV;
  const Control& control = Layout().at(key);
  *type = control.type;
  *access = SND_CTL_EXT_ACCESS_READWRITE;
  if (control.dbStep != 0) {
    *access |= SND_CTL_EXT_ACCESS_TLV_READ | SND_CTL_EXT_ACCESS_TLV_CALLBACK;
  }
  *count = control.count;
  return 0;
}

int GetIntegerInfo(snd_ctl_ext_t*, snd_ctl_ext_key_t key, long* minimum, long* maximum,
                   long* step) {
  const Control& control = Layout().at(key);
  *minimum = control.minimum;
  *maximum = control.maximum;
  *step = 1;
  return 0;
}

int GetEnumeratedInfo(snd_ctl_ext_t*, snd_ctl_ext_key_t key, unsigned* items) {
  *items = static_cast<unsigned>(Layout().at(key).items.size());
  return 0;
}

int GetEnumeratedName(snd_ctl_ext_t*, snd_ctl_ext_key_t key, unsigned item, char* name,
                      size_t length) {
  const Control& control = Layout().at(key);
  if (item >= control.items.size()) return -EINVAL;
  std::snprintf(name, length, "%s", control.items[item]);
  return 0;
}

int ReadInteger(snd_ctl_ext_t*, snd_ctl_ext_key_t key, long* value) {
  std::lock_guard<std::mutex> lock(mutex);
  if (unplugged) return -ENODEV;
  std::copy(values.at(key).begin(), values.at(key).end(), value);
  return 0;
}

int ReadEnumerated(snd_ctl_ext_t*, snd_ctl_ext_key_t key, unsigned* items) {
  std::lock_guard<std::mutex> lock(mutex);
  if (unplugged) return -ENODEV;
  for (std::size_t i = 0; i < values.at(key).size(); ++i) {
    items[i] = static_cast<unsigned>(values[key][i]);
  }
  return 0;
}

// The number of channels whose value changed; notifies the other openings.
int Store(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, const std::vector<long>& wanted) {
  std::lock_guard<std::mutex> lock(mutex);
  if (unplugged) return -ENODEV;
  const Control& control = Layout().at(key);
  for (long value : wanted) {
    if (value < control.minimum || value > control.maximum) return -EINVAL;
  }
  if (values.at(key) == wanted) return 0;
  values[key] = wanted;
  Notify(static_cast<unsigned>(key), &OpeningOf(ext));
  return 1;
}

int WriteInteger(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  return Store(ext, key, std::vector<long>(value, value + Layout().at(key).count));
}

int WriteEnumerated(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, unsigned* items) {
  return Store(ext, key, std::vector<long>(items, items + Layout().at(key).count));
}

void SubscribeEvents(snd_ctl_ext_t* ext, int subscribe) {
  std::lock_guard<std::mutex> lock(mutex);
  OpeningOf(ext).subscribed = subscribe != 0;
}

int ReadEvent(snd_ctl_ext_t* ext, snd_ctl_elem_id_t* id, unsigned* mask) {
  Opening& opening = OpeningOf(ext);
  std::lock_guard<std::mutex> lock(mutex);
  if (unplugged) return -ENODEV;
  char byte = 0;
  if (opening.events.empty()) {
    while (read(opening.pipe[0], &byte, 1) > 0) {
    }
    return -EAGAIN;
  }
  [[maybe_unused]] const ssize_t got = read(opening.pipe[0], &byte, 1);
  const unsigned index = opening.events.front();
  opening.events.pop_front();
  snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_id_set_name(id, Layout().at(index).name);
  snd_ctl_elem_id_set_numid(id, index + 1);
  *mask = SND_CTL_EVENT_MASK_VALUE;
  return 1;
}

// The dB scale of a control: its value at the minimum and the step.
int ReadTlv(snd_ctl_ext_t*, snd_ctl_ext_key_t key, int opFlag, unsigned /*numid*/, unsigned* tlv,
            unsigned size) {
  const Control& control = Layout().at(key);
  if (opFlag != 0 || control.dbStep == 0) return -ENXIO;
  if (size < 4 * sizeof(unsigned)) return -ENOMEM;
  tlv[0] = SND_CTL_TLVT_DB_SCALE;
  tlv[1] = 2 * sizeof(unsigned);
  tlv[2] = static_cast<unsigned>(control.dbMinimum);
  tlv[3] = static_cast<unsigned>(control.dbStep);
  return 0;
}

const snd_ctl_ext_callback_t kCallbacks = [] {
  snd_ctl_ext_callback_t callbacks{};
  callbacks.close = Close;
  callbacks.elem_count = ElementCount;
  callbacks.elem_list = ElementList;
  callbacks.find_elem = FindElement;
  callbacks.get_attribute = GetAttribute;
  callbacks.get_integer_info = GetIntegerInfo;
  callbacks.get_enumerated_info = GetEnumeratedInfo;
  callbacks.get_enumerated_name = GetEnumeratedName;
  callbacks.read_integer = ReadInteger;
  callbacks.read_enumerated = ReadEnumerated;
  callbacks.write_integer = WriteInteger;
  callbacks.write_enumerated = WriteEnumerated;
  callbacks.subscribe_events = SubscribeEvents;
  callbacks.read_event = ReadEvent;
  return callbacks;
}();

}  // namespace

extern "C" {

SND_CTL_PLUGIN_DEFINE_FUNC(velmora_test) {
  (void)root;
  (void)conf;
  auto* opening = new Opening;
  if (pipe2(opening->pipe, O_NONBLOCK | O_CLOEXEC) < 0) {
    delete opening;
    return -errno;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (values.empty()) ResetValues();
    if (unplugged) {
      close(opening->pipe[0]);
      close(opening->pipe[1]);
      delete opening;
      return -ENODEV;
    }
    openings.push_back(opening);
  }
  snd_ctl_ext_t& ext = opening->ext;
  ext.version = SND_CTL_EXT_VERSION;
  ext.card_idx = 0;
  std::strcpy(ext.id, "VelmoraTest");
  std::strcpy(ext.driver, "velmora_test");
  std::strcpy(ext.name, "Velmora Test Codec");
  std::strcpy(ext.longname, "Velmora Test Codec (a card in memory)");
  std::strcpy(ext.mixername, "Velmora Test Mixer");
  ext.poll_fd = opening->pipe[0];
  ext.callback = &kCallbacks;
  ext.private_data = opening;
  ext.tlv.c = ReadTlv;
  const int error = snd_ctl_ext_create(&ext, name, mode);
  if (error < 0) {
    Close(&ext);
    return error;
  }
  *handlep = ext.handle;
  return 0;
}
SND_CTL_PLUGIN_SYMBOL(velmora_test)

// --- The tests' side.

// Puts every value back as the card starts, plugged in.
void velmora_test_card_reset() {
  std::lock_guard<std::mutex> lock(mutex);
  ResetValues();
}

// Channel `channel` of the control named `name` (as "Mic Playback Switch").
long velmora_test_card_value(const char* name, unsigned channel) {
  std::lock_guard<std::mutex> lock(mutex);
  if (values.empty()) ResetValues();
  for (std::size_t i = 0; i < Layout().size(); ++i) {
    if (std::strcmp(Layout()[i].name, name) == 0) return values[i].at(channel);
  }
  return -1;
}

// Sets every channel of a control as another program would; every opening
// gets an event.
void velmora_test_card_set(const char* name, long value) {
  std::lock_guard<std::mutex> lock(mutex);
  if (values.empty()) ResetValues();
  for (std::size_t i = 0; i < Layout().size(); ++i) {
    if (std::strcmp(Layout()[i].name, name) != 0) continue;
    std::fill(values[i].begin(), values[i].end(), value);
    Notify(static_cast<unsigned>(i), nullptr);
  }
}

// The card goes away: every opening is woken and answers -ENODEV from now on.
void velmora_test_card_unplug() {
  std::lock_guard<std::mutex> lock(mutex);
  unplugged = true;
  for (Opening* opening : openings) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(opening->pipe[1], &byte, 1);
  }
}

}  // extern "C"
