// A test-only ALSA control plugin (ctl_type velmora_test): a card kept in
// memory. Without arguments it is a hardware-like codec written here
// (Master, PCM, a microphone with a monitoring path and a capture side,
// Line, a Capture Source selector, Mic Boost, dB ranges). With `state` it is
// the card an alsactl state file describes (`alsactl store` output, in the
// flat `comment.type` form or the nested `comment { }` form): every control
// with its interface, name, index, type, range, items, channel count,
// values and dB range (served as a TLV), jack controls (iface CARD)
// included; `card` picks one `state.<id>` block of a file that holds
// several. With `save` the state is written back, in alsactl's nested form,
// whenever the last opening closes. With `hw` (a card number or id) an
// opening joins the card loaded already, as `hw:0` names a kernel card. A
// state file's header comment lines
// `# card.id`, `# card.driver`, `# card.name`, `# card.longname`,
// `# card.components` and `# card.mixername` give the card's identity as
// snd_ctl_card_info reports it on the machine the file came from; what a
// file leaves out stays as a card in memory names itself (the id: the
// state block's).
//
// Every opening of the card sees the same values, as with a kernel card. The
// tests load the same module and drive it through the functions at the end:
// they change values as another program would (the openings get events),
// read what the back end wrote, add a control while the card is open (as
// ALSA's softvol does), save the state, and pull the card out, after which
// every call answers -ENODEV.
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr long kMuteDb = -9999999;  // alsactl's dB value of a muted step

struct Control {
  int iface = SND_CTL_ELEM_IFACE_MIXER;
  std::string name;
  unsigned index = 0;
  unsigned device = 0;
  unsigned subdevice = 0;
  int type = SND_CTL_ELEM_TYPE_INTEGER;  // SND_CTL_ELEM_TYPE_*
  bool writable = true;
  long minimum = 0;
  long maximum = 0;
  long step = 0;
  // dB range in hundredths of a dB, at `minimum` and `maximum`; the
  // lowest step is silence when `muteAtMinimum`.
  bool hasDb = false;
  long dbMinimum = 0;
  long dbMaximum = 0;
  bool muteAtMinimum = false;
  std::vector<std::string> items;
  std::vector<long> values;  // per channel; bytes per byte
  // The value as the file has it, for types the card does not serve
  // (IEC958): written back unchanged.
  std::string raw;

  bool served() const {
    return type == SND_CTL_ELEM_TYPE_BOOLEAN || type == SND_CTL_ELEM_TYPE_INTEGER ||
           type == SND_CTL_ELEM_TYPE_ENUMERATED || type == SND_CTL_ELEM_TYPE_BYTES;
  }
};

Control Integer(const char* name, unsigned count, long maximum, long dbMinimum, long dbStep,
                long start) {
  Control control;
  control.name = name;
  control.maximum = maximum;
  control.step = 1;
  control.hasDb = dbStep != 0;
  control.dbMinimum = dbMinimum;
  control.dbMaximum = dbMinimum + dbStep * maximum;
  control.values.assign(count, start);
  return control;
}

Control Boolean(const char* name, unsigned count, bool start) {
  Control control;
  control.name = name;
  control.type = SND_CTL_ELEM_TYPE_BOOLEAN;
  control.maximum = 1;
  control.values.assign(count, start ? 1 : 0);
  return control;
}

// The card as a kernel driver of a simple codec would show it.
std::vector<Control> BuiltInCard() {
  Control source;
  source.name = "Capture Source";
  source.type = SND_CTL_ELEM_TYPE_ENUMERATED;
  source.items = {"Mic", "Line", "CD"};
  source.maximum = 2;
  source.values = {1};
  return {
      Integer("Master Playback Volume", 2, 87, -6525, 75, 60),
      Boolean("Master Playback Switch", 2, false),
      Integer("PCM Playback Volume", 2, 255, -5100, 20, 200),
      Boolean("PCM Playback Switch", 2, true),
      Integer("Mic Playback Volume", 2, 31, -3450, 150, 23),
      Boolean("Mic Playback Switch", 2, true),
      Integer("Mic Capture Volume", 2, 31, 0, 0, 16),
      Integer("Line Playback Volume", 2, 31, -3450, 150, 23),
      Boolean("Line Playback Switch", 2, false),
      Integer("Capture Volume", 2, 63, -1200, 75, 40),
      Boolean("Capture Switch", 2, true),
      source,
      Integer("Mic Boost Volume", 2, 3, 0, 1000, 0),
  };
}

// --- Reading an alsactl state file.

std::string Text(snd_config_t* node) {
  char* ascii = nullptr;
  if (snd_config_get_ascii(node, &ascii) < 0) return {};
  std::string text = ascii;
  free(ascii);
  return text;
}

snd_config_t* Child(snd_config_t* node, const char* key) {
  snd_config_t* child = nullptr;
  return snd_config_search(node, key, &child) >= 0 ? child : nullptr;
}

std::string TextOf(snd_config_t* node, const char* key) {
  snd_config_t* child = Child(node, key);
  return child != nullptr ? Text(child) : std::string();
}

long NumberOf(snd_config_t* node, const char* key, long fallback) {
  const std::string text = TextOf(node, key);
  return text.empty() ? fallback : std::strtol(text.c_str(), nullptr, 0);
}

int TypeNamed(const std::string& name) {
  if (name == "BOOLEAN") return SND_CTL_ELEM_TYPE_BOOLEAN;
  if (name == "INTEGER") return SND_CTL_ELEM_TYPE_INTEGER;
  if (name == "ENUMERATED") return SND_CTL_ELEM_TYPE_ENUMERATED;
  if (name == "BYTES") return SND_CTL_ELEM_TYPE_BYTES;
  if (name == "IEC958") return SND_CTL_ELEM_TYPE_IEC958;
  if (name == "INTEGER64") return SND_CTL_ELEM_TYPE_INTEGER64;
  return SND_CTL_ELEM_TYPE_NONE;
}

int IfaceNamed(const std::string& name) {
  for (int iface = 0; iface <= SND_CTL_ELEM_IFACE_LAST; ++iface) {
    if (name == snd_ctl_elem_iface_name(static_cast<snd_ctl_elem_iface_t>(iface))) return iface;
  }
  return SND_CTL_ELEM_IFACE_MIXER;
}

// One channel's value as the file writes it: a number, true/false, or an
// item's name.
long ValueOf(const Control& control, const std::string& text) {
  if (control.type == SND_CTL_ELEM_TYPE_BOOLEAN) {
    return text == "true" || text == "on" || text == "1" ? 1 : 0;
  }
  if (control.type == SND_CTL_ELEM_TYPE_ENUMERATED) {
    const auto found = std::find(control.items.begin(), control.items.end(), text);
    if (found != control.items.end()) return found - control.items.begin();
  }
  return std::strtol(text.c_str(), nullptr, 0);
}

// The step of a dB range whose lowest step is silence, from a channel's
// `dbvalue` where it tells; else 1 dB a step.
long MutedRangeStep(const Control& control, snd_config_t* comment) {
  for (std::size_t ch = 0; ch < control.values.size(); ++ch) {
    const std::string key = "dbvalue." + std::to_string(ch);
    const long db = NumberOf(comment, key.c_str(), kMuteDb);
    const long value = control.values[ch];
    if (db != kMuteDb && value > control.minimum && value < control.maximum) {
      return (control.dbMaximum - db) / (control.maximum - value);
    }
  }
  return 100;
}

bool ControlOf(snd_config_t* node, Control& control) {
  snd_config_t* comment = Child(node, "comment");
  if (comment == nullptr) return false;
  control.iface = IfaceNamed(TextOf(node, "iface"));
  control.name = TextOf(node, "name");
  control.index = static_cast<unsigned>(NumberOf(node, "index", 0));
  control.device = static_cast<unsigned>(NumberOf(node, "device", 0));
  control.subdevice = static_cast<unsigned>(NumberOf(node, "subdevice", 0));
  control.type = TypeNamed(TextOf(comment, "type"));
  // Jacks are read-only; the compact files of the corpus may leave the
  // access out.
  const std::string access = TextOf(comment, "access");
  control.writable = access.empty() ? control.iface != SND_CTL_ELEM_IFACE_CARD
                                    : access.find("write") != std::string::npos;
  const long count = NumberOf(comment, "count", 1);
  const std::string range = TextOf(comment, "range");
  if (!range.empty()) {
    long step = 0;
    std::sscanf(range.c_str(), "%ld - %ld (step %ld)", &control.minimum, &control.maximum, &step);
    control.step = step;
  }
  if (control.type == SND_CTL_ELEM_TYPE_BOOLEAN) control.maximum = 1;
  for (int item = 0;; ++item) {
    const std::string key = "item." + std::to_string(item);
    snd_config_t* child = Child(comment, key.c_str());
    if (child == nullptr) break;
    control.items.push_back(Text(child));
  }
  if (control.type == SND_CTL_ELEM_TYPE_ENUMERATED) {
    control.maximum = static_cast<long>(control.items.size()) - 1;
  }
  snd_config_t* value = Child(node, "value");
  if (!control.served()) {
    control.raw = value != nullptr ? Text(value) : std::string();
    return true;
  }
  if (control.type == SND_CTL_ELEM_TYPE_BYTES) {
    const std::string hex = value != nullptr ? Text(value) : std::string();
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      control.values.push_back(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    }
    control.values.resize(static_cast<std::size_t>(count), 0);
    return true;
  }
  if (value != nullptr && snd_config_get_type(value) == SND_CONFIG_TYPE_COMPOUND) {
    control.values.assign(static_cast<std::size_t>(count), control.minimum);
    for (long ch = 0; ch < count; ++ch) {
      snd_config_t* channel = Child(value, std::to_string(ch).c_str());
      if (channel != nullptr) control.values[ch] = ValueOf(control, Text(channel));
    }
  } else {
    const long one = value != nullptr ? ValueOf(control, Text(value)) : control.minimum;
    control.values.assign(static_cast<std::size_t>(count), one);
  }
  if (Child(comment, "dbmin") != nullptr && Child(comment, "dbmax") != nullptr) {
    control.hasDb = true;
    control.dbMinimum = NumberOf(comment, "dbmin", 0);
    control.dbMaximum = NumberOf(comment, "dbmax", 0);
    if (control.dbMinimum == kMuteDb) {
      control.muteAtMinimum = true;
      control.dbMinimum = control.dbMaximum -
                          MutedRangeStep(control, comment) * (control.maximum - control.minimum);
    }
  }
  return true;
}

// The controls of `card` (empty: the first) in the state file `path`, with
// the card's id; false when the file cannot be read.
bool LoadState(const std::string& path, const std::string& card, std::vector<Control>& controls,
               std::string& id) {
  snd_input_t* input = nullptr;
  if (snd_input_stdio_open(&input, path.c_str(), "r") < 0) return false;
  snd_config_t* top = nullptr;
  snd_config_top(&top);
  const int loaded = snd_config_load(top, input);
  snd_input_close(input);
  snd_config_t* states = loaded >= 0 ? Child(top, "state") : nullptr;
  bool found = false;
  if (states != nullptr) {
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    snd_config_for_each(i, next, states) {
      snd_config_t* state = snd_config_iterator_entry(i);
      const char* stateId = nullptr;
      snd_config_get_id(state, &stateId);
      if (!card.empty() && card != stateId) continue;
      id = stateId;
      snd_config_t* list = Child(state, "control");
      if (list == nullptr) list = state;
      // Controls in the order of their numbers.
      std::vector<std::pair<long, snd_config_t*>> numbered;
      snd_config_iterator_t j;
      snd_config_iterator_t nextControl;
      snd_config_for_each(j, nextControl, list) {
        snd_config_t* node = snd_config_iterator_entry(j);
        const char* number = nullptr;
        snd_config_get_id(node, &number);
        numbered.emplace_back(std::strtol(number, nullptr, 10), node);
      }
      std::stable_sort(numbered.begin(), numbered.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [number, node] : numbered) {
        Control control;
        if (ControlOf(node, control)) controls.push_back(std::move(control));
      }
      found = true;
      break;
    }
  }
  snd_config_delete(top);
  return found;
}

// --- The card's identity.

struct Identity {
  std::string id;
  std::string driver = "velmora_test";
  std::string name;
  std::string longname;
  std::string components;
  std::string mixername;
};

// Today's identity of a card in memory whose id is `id`.
Identity MadeUpIdentity(const std::string& id, bool builtIn) {
  Identity identity;
  identity.id = id;
  identity.name = builtIn ? "Velmora Test Codec" : id;
  identity.longname = identity.name + " (a card in memory)";
  identity.mixername = identity.name;
  return identity;
}

// The identity lines of the state file `path` ("# card.<field> <value>"),
// over `identity`.
void ReadIdentity(const std::string& path, Identity& identity) {
  std::ifstream in(path);
  const std::pair<const char*, std::string*> fields[] = {
      {"id", &identity.id},
      {"driver", &identity.driver},
      {"name", &identity.name},
      {"longname", &identity.longname},
      {"components", &identity.components},
      {"mixername", &identity.mixername},
  };
  for (std::string line; std::getline(in, line);) {
    const std::string prefix = "# card.";
    if (line.rfind(prefix, 0) != 0) continue;
    const std::size_t space = line.find(' ', prefix.size());
    if (space == std::string::npos) continue;
    const std::string key = line.substr(prefix.size(), space - prefix.size());
    for (const auto& [field, value] : fields) {
      if (key == field) *value = line.substr(space + 1);
    }
  }
}

// --- Writing it back.

std::string Quoted(const std::string& text) {
  const bool plain = !text.empty() &&
                     std::all_of(text.begin(), text.end(),
                                 [](char c) {
                                   return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
                                          c == '-' || c == '.';
                                 }) &&
                     !std::isdigit(static_cast<unsigned char>(text[0])) && text[0] != '-';
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

const char* TypeName(int type) {
  return snd_ctl_elem_type_name(static_cast<snd_ctl_elem_type_t>(type));
}

std::string ChannelText(const Control& control, long value) {
  if (control.type == SND_CTL_ELEM_TYPE_BOOLEAN) return value != 0 ? "true" : "false";
  if (control.type == SND_CTL_ELEM_TYPE_ENUMERATED && value >= 0 &&
      static_cast<std::size_t>(value) < control.items.size()) {
    return Quoted(control.items[static_cast<std::size_t>(value)]);
  }
  return std::to_string(value);
}

std::string StateText(const std::string& id, const std::vector<Control>& controls) {
  std::ostringstream out;
  out << "state." << Quoted(id) << " {\n";
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const Control& c = controls[i];
    out << "\tcontrol." << i + 1 << " {\n";
    out << "\t\tiface " << snd_ctl_elem_iface_name(static_cast<snd_ctl_elem_iface_t>(c.iface))
        << "\n";
    if (c.device != 0) out << "\t\tdevice " << c.device << "\n";
    if (c.subdevice != 0) out << "\t\tsubdevice " << c.subdevice << "\n";
    out << "\t\tname " << Quoted(c.name) << "\n";
    if (c.index != 0) out << "\t\tindex " << c.index << "\n";
    if (!c.served()) {
      out << "\t\tvalue " << Quoted(c.raw) << "\n";
    } else if (c.type == SND_CTL_ELEM_TYPE_BYTES) {
      std::string hex;
      char two[3];
      for (long byte : c.values) {
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned>(byte & 0xff));
        hex += two;
      }
      out << "\t\tvalue '" << hex << "'\n";
    } else if (c.values.size() == 1) {
      out << "\t\tvalue " << ChannelText(c, c.values[0]) << "\n";
    } else {
      for (std::size_t ch = 0; ch < c.values.size(); ++ch) {
        out << "\t\tvalue." << ch << " " << ChannelText(c, c.values[ch]) << "\n";
      }
    }
    out << "\t\tcomment {\n";
    out << "\t\t\taccess " << (c.writable ? "'read write'" : "read") << "\n";
    out << "\t\t\ttype " << TypeName(c.type) << "\n";
    out << "\t\t\tcount " << (c.served() ? c.values.size() : 1) << "\n";
    if (c.type == SND_CTL_ELEM_TYPE_INTEGER) {
      out << "\t\t\trange '" << c.minimum << " - " << c.maximum;
      if (c.step > 1) out << " (step " << c.step << ")";
      out << "'\n";
    }
    for (std::size_t item = 0; item < c.items.size(); ++item) {
      out << "\t\t\titem." << item << " " << Quoted(c.items[item]) << "\n";
    }
    if (c.hasDb) {
      out << "\t\t\tdbmin " << (c.muteAtMinimum ? kMuteDb : c.dbMinimum) << "\n";
      out << "\t\t\tdbmax " << c.dbMaximum << "\n";
    }
    out << "\t\t}\n\t}\n";
  }
  out << "}\n";
  return out.str();
}

// --- The card.

struct Opening {
  snd_ctl_ext_t ext{};
  int pipe[2] = {-1, -1};
  struct Event {
    unsigned key;
    unsigned mask;
  };
  std::deque<Event> events;
  bool subscribed = false;
  // This opening's control operations (AnswerComponents).
  std::array<void (*)(), 32> operations{};
};

// The card, shared by every opening. It is never destroyed: a program's
// own objects may close their openings while the program exits, after this
// module's objects would have gone.
struct Card {
  std::mutex mutex;
  bool loaded = false;
  std::string statePath;  // empty: the built-in card
  std::string stateCard;
  std::string savePath;
  std::string cardId = "VelmoraTest";
  Identity identity = MadeUpIdentity("VelmoraTest", true);
  std::vector<Control> controls;
  std::vector<Opening*> openings;
  bool unplugged = false;
};
Card& card = *new Card;
std::mutex& mutex = card.mutex;
bool& loaded = card.loaded;
std::string& statePath = card.statePath;
std::string& stateCard = card.stateCard;
std::string& savePath = card.savePath;
std::string& cardId = card.cardId;
Identity& identity = card.identity;
std::vector<Control>& controls = card.controls;
std::vector<Opening*>& openings = card.openings;
bool& unplugged = card.unplugged;

// Loads the card an opening asks for, unless it is loaded already (lock
// held); false when its state file cannot be read.
bool Load(const std::string& path, const std::string& card) {
  if (loaded && path == statePath && card == stateCard) return true;
  std::vector<Control> fresh;
  std::string id = "VelmoraTest";
  if (path.empty()) {
    fresh = BuiltInCard();
  } else if (!LoadState(path, card, fresh, id)) {
    return false;
  }
  controls = std::move(fresh);
  cardId = id;
  identity = MadeUpIdentity(id, path.empty());
  if (!path.empty()) ReadIdentity(path, identity);
  statePath = path;
  stateCard = card;
  loaded = true;
  unplugged = false;
  return true;
}

void Save(const std::string& path) {
  std::ofstream(path, std::ios::binary) << StateText(cardId, controls);
}

// Tells every opening but `except` of an event on control `key` (lock held).
void Notify(unsigned key, unsigned mask, const Opening* except) {
  for (Opening* opening : openings) {
    if (opening == except || !opening->subscribed) continue;
    opening->events.push_back({key, mask});
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(opening->pipe[1], &byte, 1);
  }
}

Opening& OpeningOf(snd_ctl_ext_t* ext) { return *static_cast<Opening*>(ext->private_data); }

// The served controls in the card's order: what the openings list.
std::vector<unsigned> ServedKeys() {
  std::vector<unsigned> keys;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].served()) keys.push_back(static_cast<unsigned>(i));
  }
  return keys;
}

void SetId(snd_ctl_elem_id_t* id, unsigned key) {
  const Control& control = controls.at(key);
  snd_ctl_elem_id_set_interface(id, static_cast<snd_ctl_elem_iface_t>(control.iface));
  snd_ctl_elem_id_set_name(id, control.name.c_str());
  snd_ctl_elem_id_set_index(id, control.index);
  snd_ctl_elem_id_set_device(id, control.device);
  snd_ctl_elem_id_set_subdevice(id, control.subdevice);
}

void Close(snd_ctl_ext_t* ext) {
  Opening* opening = &OpeningOf(ext);
  {
    std::lock_guard<std::mutex> lock(mutex);
    std::erase(openings, opening);
    if (openings.empty() && !savePath.empty() && !unplugged) Save(savePath);
  }
  close(opening->pipe[0]);
  close(opening->pipe[1]);
  delete opening;
}

int ElementCount(snd_ctl_ext_t*) {
  std::lock_guard<std::mutex> lock(mutex);
  return static_cast<int>(ServedKeys().size());
}

int ElementList(snd_ctl_ext_t*, unsigned offset, snd_ctl_elem_id_t* id) {
  std::lock_guard<std::mutex> lock(mutex);
  const std::vector<unsigned> keys = ServedKeys();
  if (offset >= keys.size()) return -EINVAL;
  SetId(id, keys[offset]);
  snd_ctl_elem_id_set_numid(id, offset + 1);
  return 0;
}

snd_ctl_ext_key_t FindElement(snd_ctl_ext_t*, const snd_ctl_elem_id_t* id) {
  std::lock_guard<std::mutex> lock(mutex);
  // Numbers count the served controls, as the list gives them.
  const unsigned numid = snd_ctl_elem_id_get_numid(id);
  const std::vector<unsigned> keys = ServedKeys();
  if (numid > 0 && numid <= keys.size()) return keys[numid - 1];
  const char* name = snd_ctl_elem_id_get_name(id);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const Control& c = controls[i];
    if (c.served() && c.name == name && c.iface == snd_ctl_elem_id_get_interface(id) &&
        c.index == snd_ctl_elem_id_get_index(id) && c.device == snd_ctl_elem_id_get_device(id) &&
        c.subdevice == snd_ctl_elem_id_get_subdevice(id)) {
      return i;
    }
  }
  return SND_CTL_EXT_KEY_NOT_FOUND;
}

int GetAttribute(snd_ctl_ext_t*, snd_ctl_ext_key_t key, int* type, unsigned* access,
                 unsigned* count) {
  std::lock_guard<std::mutex> lock(mutex);
  if (unplugged) return -ENODEV;
  const Control& control = controls.at(key);
  *type = control.type;
  *access = control.writable ? SND_CTL_EXT_ACCESS_READWRITE : SND_CTL_EXT_ACCESS_READ;
  if (control.hasDb) *access |= SND_CTL_EXT_ACCESS_TLV_READ | SND_CTL_EXT_ACCESS_TLV_CALLBACK;
  *count = static_cast<unsigned>(control.values.size());
  return 0;
}

int GetIntegerInfo(snd_ctl_ext_t*, snd_ctl_ext_key_t key, long* minimum, long* maximum,
                   long* step) {
  std::lock_guard<std::mutex> lock(mutex);
  const Control& control = controls.at(key);
  *minimum = control.minimum;
  *maximum = control.maximum;
  *step = control.step;
  return 0;
}

int GetEnumeratedInfo(snd_ctl_ext_t*, snd_ctl_ext_key_t key, unsigned* items) {
  std::lock_guard<std::mutex> lock(mutex);
  *items = static_cast<unsigned>(controls.at(key).items.size());
  return 0;
}

int GetEnumeratedName(snd_ctl_ext_t*, snd_ctl_ext_key_t key, unsigned item, char* name,
                      size_t length) {
  std::lock_guard<std::mutex> lock(mutex);
  const Control& control = controls.at(key);
  if (item >= control.items.size()) return -EINVAL;
  std::snprintf(name, length, "%s", control.items[item].c_str());
  return 0;
}

int ReadInteger(snd_ctl_ext_t*, snd_ctl_ext_key_t key, long* value) {
  std::lock_guard<std::mutex> lock(mutex);
  if (unplugged) return -ENODEV;
  std::copy(controls.at(key).values.begin(), controls.at(key).values.end(), value);
  return 0;
}

int ReadEnumerated(snd_ctl_ext_t*, snd_ctl_ext_key_t key, unsigned* items) {
  std::lock_guard<std::mutex> lock(mutex);
  if (unplugged) return -ENODEV;
  for (long value : controls.at(key).values) *items++ = static_cast<unsigned>(value);
  return 0;
}

int ReadBytes(snd_ctl_ext_t*, snd_ctl_ext_key_t key, unsigned char* data, size_t size) {
  std::lock_guard<std::mutex> lock(mutex);
  if (unplugged) return -ENODEV;
  const std::vector<long>& bytes = controls.at(key).values;
  for (std::size_t i = 0; i < bytes.size() && i < size; ++i) {
    data[i] = static_cast<unsigned char>(bytes[i]);
  }
  return 0;
}

// The number of channels whose value changed; notifies the other openings.
int Store(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, const std::vector<long>& wanted) {
  std::lock_guard<std::mutex> lock(mutex);
  if (unplugged) return -ENODEV;
  Control& control = controls.at(key);
  if (!control.writable) return -EPERM;
  if (control.type != SND_CTL_ELEM_TYPE_BYTES) {
    for (long value : wanted) {
      if (value < control.minimum || value > control.maximum) return -EINVAL;
    }
  }
  if (control.values == wanted) return 0;
  control.values = wanted;
  Notify(static_cast<unsigned>(key), SND_CTL_EVENT_MASK_VALUE, &OpeningOf(ext));
  return 1;
}

std::size_t CountOf(snd_ctl_ext_key_t key) {
  std::lock_guard<std::mutex> lock(mutex);
  return controls.at(key).values.size();
}

int WriteInteger(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  return Store(ext, key, std::vector<long>(value, value + CountOf(key)));
}

int WriteEnumerated(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, unsigned* items) {
  return Store(ext, key, std::vector<long>(items, items + CountOf(key)));
}

int WriteBytes(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, unsigned char* data, size_t size) {
  return Store(ext, key, std::vector<long>(data, data + std::min(size, CountOf(key))));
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
  const Opening::Event event = opening.events.front();
  opening.events.pop_front();
  SetId(id, event.key);
  const std::vector<unsigned> keys = ServedKeys();
  const auto position = std::find(keys.begin(), keys.end(), event.key);
  snd_ctl_elem_id_set_numid(id, static_cast<unsigned>(position - keys.begin()) + 1);
  *mask = event.mask;
  return 1;
}

// The dB range of a control, from its lowest to its highest step.
int ReadTlv(snd_ctl_ext_t*, snd_ctl_ext_key_t key, int opFlag, unsigned /*numid*/, unsigned* tlv,
            unsigned size) {
  std::lock_guard<std::mutex> lock(mutex);
  const Control& control = controls.at(key);
  if (opFlag != 0 || !control.hasDb) return -ENXIO;
  if (size < 4 * sizeof(unsigned)) return -ENOMEM;
  tlv[0] = control.muteAtMinimum ? SND_CTL_TLVT_DB_MINMAX_MUTE : SND_CTL_TLVT_DB_MINMAX;
  tlv[1] = 2 * sizeof(unsigned);
  tlv[2] = static_cast<unsigned>(control.dbMinimum);
  tlv[3] = static_cast<unsigned>(control.dbMaximum);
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
  callbacks.read_bytes = ReadBytes;
  callbacks.write_integer = WriteInteger;
  callbacks.write_enumerated = WriteEnumerated;
  callbacks.write_bytes = WriteBytes;
  callbacks.subscribe_events = SubscribeEvents;
  callbacks.read_event = ReadEvent;
  return callbacks;
}();

// --- The card's components.
//
// The external-plugin interface carries a card's id, driver, names and
// mixer name but not its components (alsa-lib's own card_info answer leaves
// them empty), and the Use Case Manager's configurations choose by them
// ("${CardComponents}": a SoundWire laptop's codecs, an SOF card's digital
// microphones). So the opening's card_info operation is answered here: the
// handle's operations are copied into a table of this opening's with
// card_info replaced. It relies on the first fields of alsa-lib's control
// handle (kept in place since alsa-lib 1.0) and on the number of its
// operations, known for the 1.2 series; on another version, or when the
// handle does not look as expected, the card answers without components.

// The head of alsa-lib's control handle (struct _snd_ctl).
struct HandleHead {
  void* openFunction;
  char* name;
  snd_ctl_type_t type;
  const void* operations;
  void* privateData;
};

using Operation = void (*)();
constexpr std::size_t kCardInfoOperation = 4;  // after close, nonblock, async, subscribe_events

// The number of operations of this alsa-lib's control handles; 0 for a
// version whose table is not known.
std::size_t OperationCount() {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned micro = 0;
  if (std::sscanf(snd_asoundlib_version(), "%u.%u.%u", &major, &minor, &micro) != 3) return 0;
  if (major != 1 || minor != 2) return 0;
  if (micro < 10) return 29;
  // 1.2.10 added three UMP operations.
  return micro <= 14 ? std::tuple_size_v<decltype(Opening::operations)> : 0;
}

// snd_ctl_card_info_t: the kernel's struct snd_ctl_card_info.
struct KernelCardInfo {
  int card;
  int pad;
  unsigned char id[16];
  unsigned char driver[16];
  unsigned char name[32];
  unsigned char longname[80];
  unsigned char reserved[16];
  unsigned char mixername[80];
  unsigned char components[128];
};

int CardInfo(snd_ctl_t* handle, snd_ctl_card_info_t* info) {
  auto* ext = static_cast<snd_ctl_ext_t*>(reinterpret_cast<HandleHead*>(handle)->privateData);
  std::string components;
  {
    std::lock_guard<std::mutex> lock(mutex);
    components = identity.components;
  }
  auto* answer = reinterpret_cast<KernelCardInfo*>(info);
  std::memset(answer, 0, sizeof *answer);
  answer->card = ext->card_idx;
  std::snprintf(reinterpret_cast<char*>(answer->id), sizeof answer->id, "%s", ext->id);
  std::snprintf(reinterpret_cast<char*>(answer->driver), sizeof answer->driver, "%s", ext->driver);
  std::snprintf(reinterpret_cast<char*>(answer->name), sizeof answer->name, "%s", ext->name);
  std::snprintf(reinterpret_cast<char*>(answer->longname), sizeof answer->longname, "%s",
                ext->longname);
  std::snprintf(reinterpret_cast<char*>(answer->mixername), sizeof answer->mixername, "%s",
                ext->mixername);
  std::snprintf(reinterpret_cast<char*>(answer->components), sizeof answer->components, "%s",
                components.c_str());
  return 0;
}

void AnswerComponents(snd_ctl_ext_t& ext) {
  const std::size_t count = OperationCount();
  auto* head = reinterpret_cast<HandleHead*>(ext.handle);
  if (count == 0 || snd_ctl_card_info_sizeof() != sizeof(KernelCardInfo) ||
      head->privateData != &ext || head->operations == nullptr) {
    return;
  }
  Opening& opening = OpeningOf(&ext);
  const auto* operations = static_cast<const Operation*>(head->operations);
  std::copy(operations, operations + count, opening.operations.begin());
  opening.operations[kCardInfoOperation] = reinterpret_cast<Operation>(&CardInfo);
  head->operations = opening.operations.data();
}

// The string argument `key` of the plugin's configuration; empty if none.
std::string Argument(snd_config_t* conf, const char* key) {
  snd_config_t* node = Child(conf, key);
  const char* text = nullptr;
  if (node == nullptr || snd_config_get_string(node, &text) < 0 || text == nullptr) return {};
  return text;
}

int Find(const char* name) {
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].name == name && controls[i].index == 0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

extern "C" {

SND_CTL_PLUGIN_DEFINE_FUNC(velmora_test) {
  (void)root;
  const std::string path = Argument(conf, "state");
  const std::string card = Argument(conf, "card");
  // `hw`: the card loaded already, named as a kernel card's control device
  // names it (its number 0, or its id), as the Use Case Manager opens it.
  const std::string hw = Argument(conf, "hw");
  auto* opening = new Opening;
  if (pipe2(opening->pipe, O_NONBLOCK | O_CLOEXEC) < 0) {
    delete opening;
    return -errno;
  }
  Identity shown;
  {
    std::lock_guard<std::mutex> lock(mutex);
    const bool joins = !hw.empty();
    const bool ready = joins ? loaded && (hw == "0" || hw == identity.id) && !unplugged
                             : (openings.empty() || (path == statePath && card == stateCard)) &&
                                   Load(path, card) && !unplugged;
    if (!ready) {
      close(opening->pipe[0]);
      close(opening->pipe[1]);
      delete opening;
      return unplugged ? -ENODEV : -ENOENT;
    }
    if (!joins) savePath = Argument(conf, "save");
    openings.push_back(opening);
    shown = identity;
  }
  snd_ctl_ext_t& ext = opening->ext;
  ext.version = SND_CTL_EXT_VERSION;
  ext.card_idx = 0;
  std::snprintf(ext.id, sizeof ext.id, "%s", shown.id.c_str());
  std::snprintf(ext.driver, sizeof ext.driver, "%s", shown.driver.c_str());
  std::snprintf(ext.name, sizeof ext.name, "%s", shown.name.c_str());
  std::snprintf(ext.longname, sizeof ext.longname, "%s", shown.longname.c_str());
  std::snprintf(ext.mixername, sizeof ext.mixername, "%s", shown.mixername.c_str());
  ext.poll_fd = opening->pipe[0];
  ext.callback = &kCallbacks;
  ext.private_data = opening;
  ext.tlv.c = ReadTlv;
  const int error = snd_ctl_ext_create(&ext, name, mode);
  if (error < 0) {
    Close(&ext);
    return error;
  }
  AnswerComponents(ext);
  *handlep = ext.handle;
  return 0;
}
SND_CTL_PLUGIN_SYMBOL(velmora_test)

// --- The tests' side.

// Forgets the card: the next opening loads the card it asks for, plugged in.
void velmora_test_card_reset() {
  std::lock_guard<std::mutex> lock(mutex);
  loaded = false;
  statePath.clear();
  stateCard.clear();
  savePath.clear();
  if (openings.empty()) controls.clear();
  unplugged = false;
}

// Channel `channel` of the control named `name` (as "Mic Playback Switch"),
// index 0; -1 when there is none.
long velmora_test_card_value(const char* name, unsigned channel) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!loaded) Load("", "");
  const int i = Find(name);
  if (i < 0 || channel >= controls[static_cast<std::size_t>(i)].values.size()) return -1;
  return controls[static_cast<std::size_t>(i)].values[channel];
}

// Sets every channel of a control as another program (or, for a jack, a
// plug) would; every opening gets an event.
void velmora_test_card_set(const char* name, long value) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!loaded) Load("", "");
  const int i = Find(name);
  if (i < 0) return;
  std::vector<long>& values = controls[static_cast<std::size_t>(i)].values;
  std::fill(values.begin(), values.end(), value);
  Notify(static_cast<unsigned>(i), SND_CTL_EVENT_MASK_VALUE, nullptr);
}

// Adds a volume control while the card is open, as ALSA's softvol plugin
// does the first time its PCM opens; every opening gets an event.
void velmora_test_card_add_volume(const char* name, unsigned count, long maximum, long dbMinimum,
                                  long dbMaximum) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!loaded) Load("", "");
  Control control;
  control.name = name;
  control.maximum = maximum;
  control.step = 1;
  control.hasDb = true;
  control.dbMinimum = dbMinimum;
  control.dbMaximum = dbMaximum;
  control.values.assign(count, maximum);
  controls.push_back(std::move(control));
  Notify(static_cast<unsigned>(controls.size() - 1), SND_CTL_EVENT_MASK_ADD, nullptr);
}

// Writes the card's state as alsactl does; false when no card is loaded.
bool velmora_test_card_save(const char* path) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!loaded) return false;
  Save(path);
  return true;
}

// The card's controls as they are now, for a test to compare before and
// after: their number, and each one's interface, name, index and values.
unsigned velmora_test_card_controls() {
  std::lock_guard<std::mutex> lock(mutex);
  return static_cast<unsigned>(controls.size());
}

// Writes control `i` as "<iface>|<name>|<index>|<v0>,<v1>,..." into `text`.
void velmora_test_card_describe(unsigned i, char* text, size_t size) {
  std::lock_guard<std::mutex> lock(mutex);
  const Control& c = controls.at(i);
  std::string line = snd_ctl_elem_iface_name(static_cast<snd_ctl_elem_iface_t>(c.iface));
  line.append("|").append(c.name).append("|").append(std::to_string(c.index)).append("|");
  for (std::size_t ch = 0; ch < c.values.size(); ++ch) {
    if (ch != 0) line.append(",");
    line.append(std::to_string(c.values[ch]));
  }
  if (!c.served()) line += c.raw;
  std::snprintf(text, size, "%s", line.c_str());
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
