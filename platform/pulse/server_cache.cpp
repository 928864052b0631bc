/*
 * Requests to the server go out under the loop's lock, and their answers come back as callbacks
 * that gather pieces in reading_. The end of the source list runs commit(), which turns the
 * gathered pieces into a new Snapshot, wakes start() and begins another reading if events came in
 * meanwhile. The playback stream takes a shorter path: its events ask for that one stream, and the
 * answer edits the current snapshot directly. A published Snapshot is never altered; update()
 * swaps in a changed copy under mutex_.
 */
#include "platform/pulse/server_cache.h"

#include <algorithm>

namespace platform::pulse {
namespace {

// Only the first `channels` entries of the fixed array count: a stereo device gives two values.
std::vector<std::uint32_t> VolumeOf(const pa_cvolume& volume) {
  return std::vector<std::uint32_t>(volume.values, volume.values + volume.channels);
}

// libpulse leaves out some texts by passing null, from which a std::string must not be built.
std::string TextOf(const char* text) { return text == nullptr ? std::string{} : text; }

// Values other than yes and no become Unknown, which CanRecord() accepts as a usable port.
Availability AvailabilityOf(int available) {
  switch (available) {
    case PA_PORT_AVAILABLE_YES:
      return Availability::Yes;
    case PA_PORT_AVAILABLE_NO:
      return Availability::No;
    default:
      return Availability::Unknown;
  }
}

// A template because libpulse describes the ports of sinks and sources with two distinct structs
// whose fields have the same names.
template <typename PortInfo>
std::vector<Port> PortsOf(PortInfo** ports, std::uint32_t count) {
  std::vector<Port> result;
  for (std::uint32_t i = 0; i < count; ++i) {
    result.push_back({TextOf(ports[i]->name), TextOf(ports[i]->description),
                      AvailabilityOf(ports[i]->available), ports[i]->priority,
                      TextOf(ports[i]->availability_group)});
  }
  return result;
}

}  // namespace

// Begins with an empty Snapshot, so that snapshot() has an object to return before the first
// reading.
ServerCache::ServerCache(Connection& connection)
    : connection_(connection), snapshot_(std::make_shared<const Snapshot>()) {}

bool ServerCache::start(Deadline deadline) {
  {
    LoopLock lock(connection_);
    // Callback and subscription come before the first reading, so that a change made while it is
    // under way is reported and not missed.
    pa_context_set_subscribe_callback(connection_.context(), &ServerCache::OnEvent, this);
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER |
        PA_SUBSCRIPTION_MASK_SINK_INPUT);
    if (pa_operation* operation =
            pa_context_subscribe(connection_.context(), mask, nullptr, nullptr)) {
      // Gives up only this reference; the request itself goes on.
      pa_operation_unref(operation);
    }
    refresh();
  }
  // The lock is released by now, so the connection's thread can run the callbacks that lead to
  // commit(), which raises readings_ and notifies.
  return connection_.waitUntil([this] { return readings_.load() > 0; }, deadline);
}

std::shared_ptr<const Snapshot> ServerCache::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return snapshot_;
}

// Readers that hold the old pointer keep an unchanged state. `edit` runs with mutex_ held, which
// is not recursive, so it must not call snapshot() or update().
void ServerCache::update(const std::function<void(Snapshot&)>& edit) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto next = std::make_shared<Snapshot>(*snapshot_);
  edit(*next);
  snapshot_ = std::move(next);
}

// One reading asks for the server information, every sink and every source;
// the server answers in that order, and the last answer completes the
// reading. Events that arrive meanwhile ask for one more reading afterwards.
void ServerCache::refresh() {
  if (readingInProgress_) {
    // A flag and not a count: five events during one reading cause one further reading.
    readAgain_ = true;
    return;
  }
  pa_context* context = connection_.context();
  pa_operation* server = pa_context_get_server_info(context, &ServerCache::OnServerInfo, this);
  pa_operation* sinks = pa_context_get_sink_info_list(context, &ServerCache::OnSinkInfo, this);
  pa_operation* sources =
      pa_context_get_source_info_list(context, &ServerCache::OnSourceInfo, this);
  for (pa_operation* operation : {server, sinks, sources}) {
    if (operation != nullptr) pa_operation_unref(operation);
  }
  // Without the source request no end of list would arrive to run commit(), and a reading marked
  // as in progress would hold up all later ones.
  if (sources == nullptr) return;  // the connection is going away
  // Clearing after the requests loses nothing: answers are dispatched on the connection's thread
  // under the loop's lock, so none can have come in yet.
  reading_ = Reading{};
  readingInProgress_ = true;
}

void ServerCache::commit() {
  const Reading& r = reading_;
  // The playback part is left alone, since a reading does not ask for it. The defaults are reset
  // first, so a name that matches no device leaves them empty.
  update([&r](Snapshot& snapshot) {
    snapshot.serverName = r.serverName;
    snapshot.serverVersion = r.serverVersion;
    snapshot.sink.reset();
    snapshot.source.reset();
    snapshot.inputs.clear();
    snapshot.outputs = r.sinks;
    for (const Device& sink : r.sinks) {
      if (sink.name == r.defaultSink) snapshot.sink = sink;
    }
    for (std::size_t i = 0; i < r.sources.size(); ++i) {
      // monitors[i] belongs to sources[i]. The check precedes the default's, so a default source
      // that is a monitor leaves snapshot.source empty.
      if (r.monitors[i] || !CanRecord(r.sources[i])) continue;
      if (r.sources[i].name == r.defaultSource) snapshot.source = r.sources[i];
      snapshot.inputs.push_back(r.sources[i]);
    }
    std::sort(snapshot.inputs.begin(), snapshot.inputs.end(),
              [](const Device& a, const Device& b) { return a.index < b.index; });
  });
  // Cleared before the refresh() below, which would otherwise only set readAgain_ again and send
  // nothing.
  readingInProgress_ = false;
  readings_.fetch_add(1);
  connection_.notify();
  if (readAgain_) {
    readAgain_ = false;
    refresh();
  }
}

void ServerCache::refreshPlayback() {
  const std::uint32_t sinkInput = snapshot()->playback.sinkInput;
  if (sinkInput == kNoIndex) return;
  if (pa_operation* operation = pa_context_get_sink_input_info(
          connection_.context(), sinkInput, &ServerCache::OnSinkInputInfo, this)) {
    pa_operation_unref(operation);
  }
}

void ServerCache::OnEvent(pa_context* /*context*/, pa_subscription_event_type_t type,
                          std::uint32_t index, void* self) {
  auto& cache = *static_cast<ServerCache*>(self);
  const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
    const bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
    // Streams of other programs are ignored, and a removed stream has nothing left to ask about;
    // its last volume and mute stay in the snapshot.
    if (!removed && index == cache.snapshot()->playback.sinkInput) cache.refreshPlayback();
    return;
  }
  cache.refresh();
}

void ServerCache::OnServerInfo(pa_context* /*context*/, const pa_server_info* info, void* self) {
  auto& cache = *static_cast<ServerCache*>(self);
  if (info == nullptr) return;
  cache.reading_.serverName = TextOf(info->server_name);
  cache.reading_.serverVersion = TextOf(info->server_version);
  cache.reading_.defaultSink = TextOf(info->default_sink_name);
  cache.reading_.defaultSource = TextOf(info->default_source_name);
}

void ServerCache::OnSinkInfo(pa_context* /*context*/, const pa_sink_info* info, int eol,
                             void* self) {
  auto& cache = *static_cast<ServerCache*>(self);
  // eol is positive at the end of the list and negative on an error; neither comes with a sink.
  if (eol != 0 || info == nullptr) return;
  Device sink;
  sink.index = info->index;
  sink.name = TextOf(info->name);
  sink.description = TextOf(info->description);
  sink.volume = VolumeOf(info->volume);
  sink.mute = info->mute != 0;
  sink.ports = PortsOf(info->ports, info->n_ports);
  // A device without ports has no active one, and activePort then stays empty.
  if (info->active_port != nullptr) sink.activePort = TextOf(info->active_port->name);
  sink.monitorSource = TextOf(info->monitor_source_name);
  cache.reading_.sinks.push_back(std::move(sink));
}

void ServerCache::OnSourceInfo(pa_context* /*context*/, const pa_source_info* info, int eol,
                               void* self) {
  auto& cache = *static_cast<ServerCache*>(self);
  // An error (negative eol) commits too, which ends the reading and lets later events start
  // another.
  if (eol != 0) {
    cache.commit();
    return;
  }
  if (info == nullptr) return;
  Device source;
  source.index = info->index;
  source.name = TextOf(info->name);
  source.description = TextOf(info->description);
  source.volume = VolumeOf(info->volume);
  source.mute = info->mute != 0;
  source.ports = PortsOf(info->ports, info->n_ports);
  if (info->active_port != nullptr) source.activePort = TextOf(info->active_port->name);
  cache.reading_.sources.push_back(std::move(source));
  // Must be pushed together with the source, as commit() pairs the two lists by position.
  cache.reading_.monitors.push_back(info->monitor_of_sink != PA_INVALID_INDEX);
}

void ServerCache::OnSinkInputInfo(pa_context* /*context*/, const pa_sink_input_info* info, int eol,
                                  void* self) {
  auto& cache = *static_cast<ServerCache*>(self);
  if (eol != 0 || info == nullptr) return;
  cache.update([info](Snapshot& snapshot) {
    Playback& playback = snapshot.playback;
    // The program's stream may have changed between request and answer; a late answer about the
    // old one is dropped.
    if (info->index != playback.sinkInput) return;
    playback.sink = info->sink;
    // One value stands for all channels, the loudest: 0x8000 left and 0x10000 right give 0x10000.
    playback.volume = pa_cvolume_max(&info->volume);
    playback.mute = info->mute != 0;
    playback.volumeKnown = true;
    playback.muteKnown = true;
  });
}

}  // namespace platform::pulse
