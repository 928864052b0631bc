/*
 * Turns the card's simple mixer elements into CardState snapshots and carries changes back to
 * them. Reading goes from refresh through ElementOf and SideOf to PositionOf; writing goes from
 * apply through Carry to RawFor, and both take their channels from ChannelsOf, so that entry i of
 * a list means the same channel either way. One mutex covers the mixer handle and the current
 * snapshot, shared by callers and by the event thread in run. Open takes the first snapshot and
 * settles the use case before that thread starts. The first fatal error goes into fault_, after
 * which apply declines and the thread ends.
 */
#include "platform/alsa/card_mixer.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/alsa/volume_scale.h"

namespace platform::alsa {
namespace {

// The channels an element has in one direction, in ALSA's order.
std::vector<snd_mixer_selem_channel_id_t> ChannelsOf(snd_mixer_elem_t* element, bool capture) {
  std::vector<snd_mixer_selem_channel_id_t> channels;
  const bool mono = capture ? snd_mixer_selem_is_capture_mono(element)
                            : snd_mixer_selem_is_playback_mono(element);
  // A mono element is addressed through the one mono channel, so its volume and switch lists have
  // a single entry.
  if (mono) return {SND_MIXER_SCHN_MONO};
  for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch) {
    const auto id = static_cast<snd_mixer_selem_channel_id_t>(ch);
    const bool has = capture ? snd_mixer_selem_has_capture_channel(element, id)
                             : snd_mixer_selem_has_playback_channel(element, id);
    if (has) channels.push_back(id);
  }
  // The list is never empty. Side reads an empty volume or switch list as "has none", so an
  // element that reports no channel still needs one entry here.
  if (channels.empty()) channels.push_back(SND_MIXER_SCHN_MONO);
  return channels;
}

// The functions of one direction of the simple mixer.
struct Direction {
  // Picks the capture or playback function in each method below, so the code that uses it is
  // written once for both directions.
  bool capture;

  bool hasVolume(snd_mixer_elem_t* e) const {
    return capture ? snd_mixer_selem_has_capture_volume(e) : snd_mixer_selem_has_playback_volume(e);
  }
  bool hasSwitch(snd_mixer_elem_t* e) const {
    return capture ? snd_mixer_selem_has_capture_switch(e) : snd_mixer_selem_has_playback_switch(e);
  }
  int range(snd_mixer_elem_t* e, long& min, long& max) const {
    return capture ? snd_mixer_selem_get_capture_volume_range(e, &min, &max)
                   : snd_mixer_selem_get_playback_volume_range(e, &min, &max);
  }
  // The dB range, when the element has one that can be used.
  bool dbRange(snd_mixer_elem_t* e, long& min, long& max) const {
    const int error = capture ? snd_mixer_selem_get_capture_dB_range(e, &min, &max)
                              : snd_mixer_selem_get_playback_dB_range(e, &min, &max);
    // A range with no width counts as unusable, which sends PositionOf and RawFor to the raw steps
    // instead.
    return error >= 0 && min < max;
  }
  int raw(snd_mixer_elem_t* e, snd_mixer_selem_channel_id_t ch, long& value) const {
    return capture ? snd_mixer_selem_get_capture_volume(e, ch, &value)
                   : snd_mixer_selem_get_playback_volume(e, ch, &value);
  }
  int db(snd_mixer_elem_t* e, snd_mixer_selem_channel_id_t ch, long& value) const {
    return capture ? snd_mixer_selem_get_capture_dB(e, ch, &value)
                   : snd_mixer_selem_get_playback_dB(e, ch, &value);
  }
  int setRaw(snd_mixer_elem_t* e, snd_mixer_selem_channel_id_t ch, long value) const {
    return capture ? snd_mixer_selem_set_capture_volume(e, ch, value)
                   : snd_mixer_selem_set_playback_volume(e, ch, value);
  }
  int askDb(snd_mixer_elem_t* e, long db, int dir, long& raw) const {
    return capture ? snd_mixer_selem_ask_capture_dB_vol(e, db, dir, &raw)
                   : snd_mixer_selem_ask_playback_dB_vol(e, db, dir, &raw);
  }
  int askRawDb(snd_mixer_elem_t* e, long raw, long& db) const {
    return capture ? snd_mixer_selem_ask_capture_vol_dB(e, raw, &db)
                   : snd_mixer_selem_ask_playback_vol_dB(e, raw, &db);
  }
  int getSwitch(snd_mixer_elem_t* e, snd_mixer_selem_channel_id_t ch, int& value) const {
    return capture ? snd_mixer_selem_get_capture_switch(e, ch, &value)
                   : snd_mixer_selem_get_playback_switch(e, ch, &value);
  }
  int setSwitch(snd_mixer_elem_t* e, snd_mixer_selem_channel_id_t ch, int value) const {
    return capture ? snd_mixer_selem_set_capture_switch(e, ch, value)
                   : snd_mixer_selem_set_playback_switch(e, ch, value);
  }
};

// The position of one channel's volume.
LONG PositionOf(snd_mixer_elem_t* e, const Direction& d, snd_mixer_selem_channel_id_t ch) {
  long minDb = 0;
  long maxDb = 0;
  long value = 0;
  // Decibels come first; when either the range or the channel's value cannot be had, the raw steps
  // below decide. RawFor makes the same choice of scale, so a position is written on the scale it
  // was read on.
  if (d.dbRange(e, minDb, maxDb) && d.db(e, ch, value) >= 0) {
    return PositionFromDb(value, minDb, maxDb);
  }
  long min = 0;
  long max = 0;
  // A volume that cannot be read shows as position 0 rather than dropping the channel, which would
  // shift the entries after it.
  if (d.range(e, min, max) < 0 || d.raw(e, ch, value) < 0) return 0;
  return PositionFromRaw(value, min, max);
}

// The raw step nearest in dB (or in steps) to `position`.
long RawFor(snd_mixer_elem_t* e, const Direction& d, LONG position) {
  long min = 0;
  long max = 0;
  d.range(e, min, max);
  long minDb = 0;
  long maxDb = 0;
  // Position 0 and below goes by raw steps even when the element has a dB range.
  if (position <= 0 || !d.dbRange(e, minDb, maxDb)) return RawFromPosition(position, min, max);
  const double wanted = DbFromPosition(position, minDb, maxDb);
  // The ends of the range stand in until the card answers the two queries below.
  long below = min;
  long above = max;
  // ALSA counts in hundredths of a dB and rounds down for -1 and up for 1, so the two calls
  // bracket the wanted level with real steps of the card.
  d.askDb(e, static_cast<long>(std::floor(wanted)), -1, below);
  d.askDb(e, static_cast<long>(std::ceil(wanted)), 1, above);
  long belowDb = minDb;
  long aboveDb = maxDb;
  d.askRawDb(e, below, belowDb);
  d.askRawDb(e, above, aboveDb);
  // The nearer step wins and a tie goes to the lower one. With -1040 wanted and steps at -1100 and
  // -1000, the distances are 60 and 40, so the step above is taken.
  return std::abs(wanted - double(belowDb)) <= std::abs(double(aboveDb) - wanted) ? below : above;
}

Side SideOf(snd_mixer_elem_t* e, bool capture) {
  const Direction d{capture};
  Side side;
  const std::vector<snd_mixer_selem_channel_id_t> channels = ChannelsOf(e, capture);
  // A common volume belongs to both directions, so it is listed on the playback and the capture
  // side alike.
  if (d.hasVolume(e) || snd_mixer_selem_has_common_volume(e)) {
    long min = 0;
    long max = 0;
    if (d.range(e, min, max) >= 0) {
      side.minimum = min;
      side.maximum = max;
    }
    for (snd_mixer_selem_channel_id_t ch : channels) side.volume.push_back(PositionOf(e, d, ch));
  }
  if (d.hasSwitch(e) || snd_mixer_selem_has_common_switch(e)) {
    for (snd_mixer_selem_channel_id_t ch : channels) {
      // A switch that cannot be read stays 0 and is reported as off.
      int on = 0;
      d.getSwitch(e, ch, on);
      side.on.push_back(on != 0);
    }
    side.exclusive = capture && snd_mixer_selem_has_capture_switch_exclusive(e);
  }
  return side;
}

// Whether the card has the mixer control `name` with `index`.
bool HasControl(snd_hctl_t* hctl, const std::string& name, unsigned index) {
  if (hctl == nullptr) return false;
  snd_ctl_elem_id_t* id = nullptr;
  snd_ctl_elem_id_alloca(&id);
  snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_id_set_name(id, name.c_str());
  snd_ctl_elem_id_set_index(id, index);
  // The lookup needs interface, name and index all to match, so a control of the same name with
  // another index is not found.
  return snd_hctl_find_elem(hctl, id) != nullptr;
}

Element ElementOf(snd_mixer_elem_t* e, snd_hctl_t* hctl) {
  Element element;
  element.name = snd_mixer_selem_get_name(e);
  element.index = snd_mixer_selem_get_index(e);
  element.playback = SideOf(e, false);
  element.capture = SideOf(e, true);
  // The simple mixer shows a switch with no direction in its name ("Int Mic
  // Switch", "Stereo Mic") as a playback switch; the control's own name
  // tells.
  // ("Capture Volume" is the element "Capture" with a direction.)
  const bool directional = element.name == "Capture" || element.name == "Playback";
  const bool undirected = !directional && HasControl(hctl, element.name, element.index);
  // A control called exactly "<element> Volume" has no direction in it: "Int Mic Volume" marks
  // "Int Mic" as common, while "Int Mic Boost Volume" does not. Without a control device
  // HasControl answers false, and only the simple mixer's own flag counts.
  element.commonVolume =
      snd_mixer_selem_has_common_volume(e) != 0 ||
      (!directional && HasControl(hctl, element.name + " Volume", element.index)) || undirected;
  element.commonSwitch =
      snd_mixer_selem_has_common_switch(e) != 0 ||
      (!directional && HasControl(hctl, element.name + " Switch", element.index)) || undirected;
  if (snd_mixer_selem_is_enumerated(e)) {
    const int items = snd_mixer_selem_get_enum_items(e);
    for (int i = 0; i < items; ++i) {
      // The buffer starts zeroed and ALSA is given one byte less than its size, so the name always
      // ends in a zero. An item whose name cannot be read is still added, as an empty string,
      // because element.item is an index into this list.
      char name[64] = {};
      snd_mixer_selem_get_enum_item_name(e, static_cast<unsigned>(i), sizeof name - 1, name);
      element.items.emplace_back(name);
    }
    snd_mixer_selem_get_enum_item(e, SND_MIXER_SCHN_MONO, &element.item);
    element.captureEnum = snd_mixer_selem_is_enum_capture(e) != 0;
    element.route = HasControl(hctl, element.name + " Capture Route", element.index) ||
                    HasControl(hctl, element.name + " Playback Route", element.index) ||
                    HasControl(hctl, element.name + " Route", element.index);
  }
  return element;
}

// The card's jack controls: boolean controls of iface CARD named "… Jack".
std::vector<Jack> JacksOf(snd_hctl_t* hctl) {
  std::vector<Jack> jacks;
  snd_ctl_elem_value_t* value = nullptr;
  snd_ctl_elem_value_alloca(&value);
  // Needs a control device; refresh calls this only when it has one.
  for (snd_hctl_elem_t* e = snd_hctl_first_elem(hctl); e != nullptr; e = snd_hctl_elem_next(e)) {
    const std::string name = snd_hctl_elem_get_name(e);
    // The length test comes first because size() - 5 would wrap around for a shorter name. For
    // "Headphone Jack", 14 characters, the comparison starts at 9 and sees " Jack".
    if (snd_hctl_elem_get_interface(e) != SND_CTL_ELEM_IFACE_CARD || name.size() < 5 ||
        name.compare(name.size() - 5, 5, " Jack") != 0) {
      continue;
    }
    // A jack that cannot be read is left out instead of being shown as unplugged.
    if (snd_hctl_elem_read(e, value) < 0) continue;
    jacks.push_back({name, snd_ctl_elem_value_get_boolean(value, 0) != 0});
  }
  return jacks;
}

int Carry(snd_mixer_elem_t* e, const ElementChange& change) {
  const Direction d{change.capture};
  const std::vector<snd_mixer_selem_channel_id_t> channels = ChannelsOf(e, change.capture);
  int error = 0;
  switch (change.kind) {
    case ElementChange::Kind::Volume:
      // Ends at the first channel the card refuses. When the change has fewer values than the
      // element has channels, the remaining channels keep their setting.
      for (std::size_t i = 0; i < channels.size() && i < change.volume.size() && error >= 0; ++i) {
        error = d.setRaw(e, channels[i], RawFor(e, d, change.volume[i]));
      }
      return error;
    case ElementChange::Kind::Switch:
      for (std::size_t i = 0; i < channels.size() && i < change.on.size() && error >= 0; ++i) {
        error = d.setSwitch(e, channels[i], change.on[i] ? 1 : 0);
      }
      return error;
    case ElementChange::Kind::Item:
      return snd_mixer_selem_set_enum_item(e, SND_MIXER_SCHN_MONO, change.item);
  }
  return -EINVAL;
}

// A card that cannot be opened by its number is no error to the user.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// What snd_ctl_card_info tells of a control device.
struct CardIdentity {
  // Stays -1 when the card's information could not be read; UseCaseCardOf then gives up.
  int number = -1;
  std::string id;
  std::string driver;
  std::string name;
  std::string longName;
  // Compares all five fields, so a matching card number alone does not make two devices the same
  // card.
  bool operator==(const CardIdentity&) const = default;
};

CardIdentity IdentityOf(snd_ctl_t* ctl) {
  CardIdentity identity;
  snd_ctl_card_info_t* info = nullptr;
  if (snd_ctl_card_info_malloc(&info) < 0) return identity;
  if (snd_ctl_card_info(ctl, info) >= 0) {
    identity.number = snd_ctl_card_info_get_card(info);
    identity.id = snd_ctl_card_info_get_id(info);
    identity.driver = snd_ctl_card_info_get_driver(info);
    identity.name = snd_ctl_card_info_get_name(info);
    identity.longName = snd_ctl_card_info_get_longname(info);
  }
  // The strings were copied into identity above, so nothing refers to info once it is freed.
  snd_ctl_card_info_free(info);
  return identity;
}

// The card name the Use Case Manager knows the mixer's card by ("hw:0"):
// only where that card is the mixer's own. A plugin's control device (the
// sound server's, a remap) may give a card number that is another card's;
// its use cases are not the mixer's to enable.
std::string UseCaseCardOf(const CardIdentity& identity) {
  if (identity.number < 0) return {};
  const std::string name = "hw:" + std::to_string(identity.number);
  snd_ctl_t* ctl = nullptr;
  // Silences alsa-lib's messages for this one open; the null handler afterwards restores the
  // library's default.
  snd_lib_error_set_handler(&IgnoreAlsaError);
  const int opened = snd_ctl_open(&ctl, name.c_str(), SND_CTL_NONBLOCK);
  snd_lib_error_set_handler(nullptr);
  if (opened < 0) return {};
  // Card 1 is opened as "hw:1" and must describe itself exactly as the mixer's control device did.
  const bool same = IdentityOf(ctl) == identity;
  snd_ctl_close(ctl);
  return same ? name : std::string();
}

}  // namespace

std::unique_ptr<CardMixer> CardMixer::Open(const std::string& device, int& error) {
  snd_mixer_t* mixer = nullptr;
  if ((error = snd_mixer_open(&mixer, 0)) < 0) return nullptr;
  std::string cardName = device;
  // The order is ALSA's: attach the device, register the simple element class, then load the
  // elements. The first step to fail leaves its code in error.
  if ((error = snd_mixer_attach(mixer, device.c_str())) < 0 ||
      (error = snd_mixer_selem_register(mixer, nullptr, nullptr)) < 0 ||
      (error = snd_mixer_load(mixer)) < 0) {
    snd_mixer_close(mixer);
    return nullptr;
  }
  snd_hctl_t* hctl = nullptr;
  std::string useCaseCard;
  // The handle belongs to the mixer and goes when the mixer is closed, so it is never closed here.
  // Without it the mixer still works, with no jacks or use case and with the device string as the
  // card's name.
  if (snd_mixer_get_hctl(mixer, device.c_str(), &hctl) < 0) hctl = nullptr;
  if (hctl != nullptr) {
    const CardIdentity identity = IdentityOf(snd_hctl_ctl(hctl));
    cardName = identity.name;
    useCaseCard = UseCaseCardOf(identity);
  }
  // From here the object owns the mixer, and every later return closes it through the destructor.
  std::unique_ptr<CardMixer> card(new CardMixer(mixer));
  card->cardName_ = cardName;
  card->hctl_ = hctl;
  if (!useCaseCard.empty()) card->useCases_ = UseCases::Open(useCaseCard);
  {
    std::lock_guard<std::mutex> lock(card->mutex_);
    // Must come before followUseCase, which picks the devices from state_.
    card->refresh();
    if (card->useCases_) card->followUseCase();
  }
  card->wakeFd_ = eventfd(0, EFD_CLOEXEC);
  if (card->wakeFd_ < 0) {
    error = -errno;
    return nullptr;
  }
  // Started last, because run uses the mixer, the wake descriptor and the snapshot as soon as it
  // begins.
  card->thread_ = std::thread(&CardMixer::run, card.get());
  return card;
}

CardMixer::CardMixer(snd_mixer_t* mixer) : mixer_(mixer) {}

CardMixer::~CardMixer() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    // Makes the descriptor readable, which ends the endless poll in run. The thread must be joined
    // before the descriptor and the mixer it uses are closed; joining is also needed when it has
    // already ended after a fault.
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  if (wakeFd_ >= 0) close(wakeFd_);
  snd_mixer_close(mixer_);
}

std::shared_ptr<const CardView> CardMixer::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The caller shares ownership, so its snapshot stays valid and unchanged after refresh puts a
  // new one in place.
  return state_;
}

int CardMixer::apply(const Change& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (int error = fault_.load()) return error;
  // Every element is tried, whatever the others answer (a read-only
  // capture control, an element that went away, -EBUSY); the first error
  // is the change's.
  int first = 0;
  snd_mixer_selem_id_t* id = nullptr;
  snd_mixer_selem_id_alloca(&id);
  for (const ElementChange& one : change) {
    snd_mixer_selem_id_set_name(id, one.name.c_str());
    snd_mixer_selem_id_set_index(id, one.index);
    snd_mixer_elem_t* element = snd_mixer_find_selem(mixer_, id);
    // An element not found was removed since the snapshot was taken.
    const int error = element == nullptr ? -ENOENT : Carry(element, one);
    // A card that is gone ends the change at once, without a refresh, so the last snapshot
    // remains.
    if (error == -ENODEV) {
      fault_.store(error);
      return error;
    }
    if (error < 0 && first == 0) first = error;
  }
  // Runs after errors too, since other elements may have been written. If three elements answer 0,
  // -EBUSY and -EACCES, all three were tried and -EBUSY is returned.
  refresh();
  return first;
}

void CardMixer::followUseCase() {
  std::vector<std::string> devices;
  // Output first, then input: the fixed order lets the comparison below tell a real change of
  // devices from none.
  for (bool capture : {false, true}) {
    if (const UseCaseDevice* device = DeviceInUse(state_->card(), capture)) {
      devices.push_back(device->name);
    }
  }
  if (devices == useCaseDevices_) return;
  // Recorded before the sequences run, so a refused set is not tried again at every mixer event,
  // only after the devices in use have changed.
  useCaseDevices_ = devices;
  // A sequence the card refuses leaves the rest of the card as the user
  // has it; the devices' controls are there either way.
  useCases_->use(devices);
  // The enabling sequences may have set mixer controls, so the snapshot taken before them may be
  // out of date.
  refresh();
}

void CardMixer::refresh() {
  CardState card;
  card.cardName = cardName_;
  if (useCases_) card.useCase = useCases_->profile();
  for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_); e != nullptr;
       e = snd_mixer_elem_next(e)) {
    // Inactive elements are left out of the snapshot.
    if (!snd_mixer_selem_is_active(e)) continue;
    card.elements.push_back(ElementOf(e, hctl_));
  }
  if (hctl_ != nullptr) card.jacks = JacksOf(hctl_);
  // Replaces the pointer and never edits the old snapshot, which callers may still be reading.
  state_ = std::make_shared<const CardView>(std::move(card), controlIds_);
}

void CardMixer::run() {
  std::vector<pollfd> fds;
  for (;;) {
    {
      // Held only while the descriptors are collected; keeping it through the poll would block
      // state and apply until the next event.
      std::lock_guard<std::mutex> lock(mutex_);
      const int count = snd_mixer_poll_descriptors_count(mixer_);
      // Slot 0 is for the wake descriptor and the mixer's own follow it. A negative count is taken
      // as none.
      fds.resize(1 + static_cast<std::size_t>(std::max(count, 0)));
      if (count > 0) {
        snd_mixer_poll_descriptors(mixer_, fds.data() + 1, static_cast<unsigned>(count));
      }
    }
    fds[0] = pollfd{wakeFd_, POLLIN, 0};
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The destructor is waiting in join, so the thread leaves without touching the mixer.
    if (fds[0].revents != 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // apply may have found the card gone while this thread was in poll.
    if (fault_.load() != 0) return;
    unsigned short revents = 0;
    snd_mixer_poll_descriptors_revents(mixer_, fds.data() + 1,
                                       static_cast<unsigned>(fds.size() - 1), &revents);
    if (revents & (POLLERR | POLLNVAL)) {
      fault_.store(-ENODEV);
      return;
    }
    // Takes in the pending events and brings ALSA's element list up to date, which refresh then
    // walks. Left unhandled, they would keep the descriptors readable and make poll return at once
    // every time.
    const int handled = snd_mixer_handle_events(mixer_);
    if (handled < 0) {
      // The card went away (-ENODEV): nothing of it is touched again.
      fault_.store(handled);
      return;
    }
    refresh();
    // A jack plugged or pulled may change the use case's devices in use.
    if (useCases_) followUseCase();
  }
}

}  // namespace platform::alsa
