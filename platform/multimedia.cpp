// The multimedia layer: checks every record, size, flag and handle the
// program passes, keeps the handle tables and the wave header bookkeeping,
// and hands plain, checked arguments to the sound back end in use.
#include "platform/multimedia.h"

#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "platform/backend.h"
#include "platform/backend_registry.h"
#include "platform/error_text.h"

namespace {

using platform::Backend;
using platform::WaveInStream;
using platform::WaveOutStream;

// Handle values of each kind start in their own range, far above any device
// id, so that a handle given where a device id may stand is never mistaken
// for one.
constexpr std::uint32_t kFirstMixerHandle = 0x00010000;
// The ranges lie 0x10000 apart, which leaves 65536 opens of one kind before its numbers reach the
// next range.
constexpr std::uint32_t kFirstWaveInHandle = 0x00020000;
constexpr std::uint32_t kFirstWaveOutHandle = 0x00030000;

// Detail arrays larger than this are refused: no real control comes near
// it, and a corrupt channel or item count must not reach the back end.
constexpr std::uint64_t kMostDetailEntries = std::uint64_t{1} << 20;

// The state shared by all functions below, read and changed only while LayerMutex is held. The
// back end stays null until Current chooses one or InstallBackend supplies it.
struct Layer {
  // Declared first so that it is destroyed last, after every stream of it.
  std::unique_ptr<Backend> backend;
  // An open mixer is no more than this entry. mixerClose removes it without telling the back end.
  std::map<HMIXER, UINT> mixers;  // handle -> device index
  // The map owns each stream. Erasing an entry runs the stream's destructor, which must end all
  // work on the headers before it returns.
  std::map<HWAVEIN, std::unique_ptr<WaveInStream>> waveIns;
  std::map<HWAVEOUT, std::unique_ptr<WaveOutStream>> waveOuts;
  // The counters only go up, and a close does not give a number back, so a handle kept after its
  // close is not found instead of reaching a newer device. Only InstallBackend restarts them.
  std::uint32_t nextMixer = kFirstMixerHandle;
  std::uint32_t nextWaveIn = kFirstWaveInHandle;
  std::uint32_t nextWaveOut = kFirstWaveOutHandle;

  // Destroys streams even when they still hold queued headers, unlike waveInClose and
  // waveOutClose, which refuse. The back end must still exist at this point.
  void CloseAll() {
    waveIns.clear();
    waveOuts.clear();
    mixers.clear();
  }
};

// All calls come from the window's thread; the mutex keeps the tables sound
// should a test or a future caller use another thread.
std::recursive_mutex& LayerMutex() {
  // Recursive, so that code already holding it can enter another function of this layer, such as
  // CurrentBackend, without blocking itself.
  static std::recursive_mutex mutex;
  return mutex;
}

Layer& TheLayer() {
  static Layer layer;
  return layer;
}

// The caller must hold LayerMutex. The choice is kept, so the environment is read and the devices
// are probed once, on first need, and not on each call.
Backend& Current(Layer& layer) {
  if (!layer.backend) layer.backend = platform::ChooseBackend();
  return *layer.backend;
}

// Fixed-size text fields from a back end always end in a NUL.
template <std::size_t N>
void Terminate(char (&field)[N]) {
  field[N - 1] = '\0';
}

// --- mixer objects ----------------------------------------------------------

// A mixer object is a device id or an open mixer handle. With
// MIXER_OBJECTF_MIXER either is accepted; with MIXER_OBJECTF_HMIXER only a
// handle.
MMRESULT ResolveMixer(Layer& layer, HMIXEROBJ object, DWORD flags, UINT& device) {
  // The flags may also carry query bits, so the mask picks out the object type. Open handles are
  // looked up first: after one open, 0x00010000 gives the device stored for it, while 0 is not in
  // the table and is taken as device id 0. `device` is written only on success.
  const DWORD type = flags & MIXER_OBJECTF_TYPEMASK;
  if (type != MIXER_OBJECTF_MIXER && type != MIXER_OBJECTF_HMIXER) return MMSYSERR_INVALFLAG;
  auto handle = layer.mixers.find(object);
  if (handle != layer.mixers.end()) {
    device = handle->second;
    return MMSYSERR_NOERROR;
  }
  if (type == MIXER_OBJECTF_HMIXER) return MMSYSERR_INVALHANDLE;
  if (object >= Current(layer).mixerCount()) return MMSYSERR_BADDEVICEID;
  device = object;
  return MMSYSERR_NOERROR;
}

// Checks a details record and returns its entry count:
// cChannels * max(cMultipleItems, 1).
MMRESULT CheckDetails(const MIXERCONTROLDETAILS* details, UINT entrySize, std::size_t& entries) {
  // cbDetails is the size of one entry, not of the whole array, so it must match the record kind
  // exactly.
  if (details == nullptr || details->cbStruct != SIZEOF_MIXERCONTROLDETAILS ||
      details->paDetails == nullptr || details->cbDetails != entrySize || details->cChannels == 0) {
    return MMSYSERR_INVALPARAM;
  }
  // The product is formed in 64 bits so that it cannot wrap: 0x10000 channels of 0x10000 items
  // would come out as 0 in 32 bits and pass the limit. Two channels with cMultipleItems 0 give 2
  // entries; with 8 items they give 16.
  const std::uint64_t items = details->cMultipleItems == 0 ? 1 : details->cMultipleItems;
  const std::uint64_t count = std::uint64_t{details->cChannels} * items;
  if (count > kMostDetailEntries) return MMSYSERR_INVALPARAM;
  entries = static_cast<std::size_t>(count);
  return MMSYSERR_NOERROR;
}

// --- wave headers -----------------------------------------------------------

MMRESULT CheckHeader(const WAVEHDR* header, UINT size) {
  if (header == nullptr || size != SIZEOF_WAVEHDR) return MMSYSERR_INVALPARAM;
  return MMSYSERR_NOERROR;
}

// Shared by wave input and output. The stream is asked before any flag changes, so a refusal
// leaves the header as it was. It is asked again when the header is already prepared.
template <typename Stream>
MMRESULT PrepareHeader(Stream* stream, WAVEHDR* header, UINT size) {
  if (stream == nullptr) return MMSYSERR_INVALHANDLE;
  if (MMRESULT result = CheckHeader(header, size)) return result;
  if (MMRESULT result = stream->prepare(header)) return result;
  // Preparing twice succeeds without another look at the buffer. A header that is not yet prepared
  // must have a buffer address and a length above 0.
  if (header->dwFlags & WHDR_PREPARED) return MMSYSERR_NOERROR;
  if (header->lpData == nullptr || header->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
  header->dwFlags.set(WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

// Unpreparing a header that was never prepared succeeds, provided the stream agrees. Only
// WHDR_PREPARED is cleared, so WHDR_DONE stays readable afterwards.
template <typename Stream>
MMRESULT UnprepareHeader(Stream* stream, WAVEHDR* header, UINT size) {
  if (stream == nullptr) return MMSYSERR_INVALHANDLE;
  if (MMRESULT result = CheckHeader(header, size)) return result;
  if (MMRESULT result = stream->unprepare(header)) return result;
  // A queued header still belongs to the stream, which may be using its buffer. It has to be done
  // or reset before the program may take it back.
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags.clear(WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

// Marks a prepared header queued before a stream sees it; undone when the
// stream refuses it.
template <typename Queue>
MMRESULT QueueHeader(WAVEHDR* header, UINT size, Queue&& queue) {
  if (MMRESULT result = CheckHeader(header, size)) return result;
  // Both tests and the new value below work from this one reading of the flags.
  const DWORD flags = header->dwFlags;
  if (!(flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  // Cleared before the stream gets the header, since a later store could wipe out a byte count the
  // stream has already written.
  header->dwBytesRecorded = 0;
  // Prepared plus done becomes prepared plus in-queue in one store. This has to come before the
  // call below: the stream may finish the header on its own thread before `queue` returns, and
  // setting the bits afterwards would erase its done mark.
  header->dwFlags = (flags & ~WHDR_DONE) | WHDR_INQUEUE;
  MMRESULT result = queue(header);
  // After a refusal the header is still prepared but not done, so it can be queued again without
  // another prepare.
  if (result != MMSYSERR_NOERROR) header->dwFlags.clear(WHDR_INQUEUE);
  return result;
}

// A null record is a bad parameter; a record whose fields are out of range or disagree with each
// other is a bad format. Back ends therefore only see 8 or 16 bit PCM, mono or stereo.
MMRESULT CheckFormat(const WAVEFORMATEX* format) {
  if (format == nullptr) return MMSYSERR_INVALPARAM;
  const bool pcm = format->wFormatTag == WAVE_FORMAT_PCM;
  const bool channels = format->nChannels == 1 || format->nChannels == 2;
  const bool bits = format->wBitsPerSample == 8 || format->wBitsPerSample == 16;
  const bool rate = format->nSamplesPerSec >= 1000 && format->nSamplesPerSec <= 192000;
  // Bytes per frame: 2 channels of 16 bits give 2 * 16 / 8 = 4. At 44100 frames a second
  // nAvgBytesPerSec must then be 176400.
  const DWORD align = DWORD{format->nChannels} * format->wBitsPerSample / 8;
  if (!pcm || !channels || !bits || !rate || format->nBlockAlign != align ||
      format->nAvgBytesPerSec != align * format->nSamplesPerSec) {
    return WAVERR_BADFORMAT;
  }
  return MMSYSERR_NOERROR;
}

// WAVE_MAPPER stands for the first device.
MMRESULT ResolveWaveDevice(UINT requested, UINT count, UINT& device) {
  // Without devices even WAVE_MAPPER fails, and with a different code than a number out of range.
  // With 2 devices, WAVE_MAPPER gives 0, 1 gives 1, and 2 is refused.
  if (count == 0) return MMSYSERR_NODRIVER;
  if (requested == WAVE_MAPPER) requested = 0;
  if (requested >= count) return MMSYSERR_BADDEVICEID;
  device = requested;
  return MMSYSERR_NOERROR;
}

// The map keeps ownership. The pointer is good only until the entry is erased, so callers use it
// while they hold LayerMutex and do not store it.
template <typename Stream>
Stream* FindStream(std::map<std::uint32_t, std::unique_ptr<Stream>>& table, std::uint32_t handle) {
  auto found = table.find(handle);
  return found == table.end() ? nullptr : found->second.get();
}

// Copies a filled capability record into the caller's, no more than the
// size the caller gave.
template <typename Caps>
MMRESULT CopyCaps(const Caps& caps, Caps* out, UINT size) {
  // A smaller size gets the leading bytes of the record; with a larger one, the bytes past the
  // record are left untouched.
  std::memcpy(out, &caps, size < sizeof(Caps) ? size : sizeof(Caps));
  return MMSYSERR_NOERROR;
}

// Serves both the wave input and the wave output call. The back end is asked first, because its
// words may say more than the standard sentence; asking also chooses a back end if none is in use
// yet.
MMRESULT ErrorText(MMRESULT code, char* text, UINT capacity) {
  if (text == nullptr || capacity == 0) return MMSYSERR_INVALPARAM;
  std::lock_guard lock(LayerMutex());
  std::string message = Current(TheLayer()).errorText(code);
  if (message.empty()) message = platform::StandardErrorText(code);
  platform::CopyText(message, text, capacity);
  return MMSYSERR_NOERROR;
}

}  // namespace

namespace platform {

// The lock ends on return but the reference lives on. InstallBackend destroys the object behind
// it, so it must not be kept across that call.
Backend& CurrentBackend() {
  std::lock_guard lock(LayerMutex());
  return Current(TheLayer());
}

// Looks at the pointer directly instead of calling Current, so a timer tick never sets off the
// choice and probing of a back end.
void CatchUpSound() {
  std::lock_guard lock(LayerMutex());
  if (Layer& layer = TheLayer(); layer.backend) layer.backend->catchUp();
}

// The streams go first, while the back end that made them still exists; the assignment then
// destroys it. Handle numbers start over, so an old handle may come to name a new device and must
// be dropped by its holder. Passing null makes the next call that needs a back end choose one
// afresh.
void InstallBackend(std::unique_ptr<Backend> backend) {
  std::lock_guard lock(LayerMutex());
  Layer& layer = TheLayer();
  layer.CloseAll();
  layer.backend = std::move(backend);
  layer.nextMixer = kFirstMixerHandle;
  layer.nextWaveIn = kFirstWaveInHandle;
  layer.nextWaveOut = kFirstWaveOutHandle;
}

}  // namespace platform

// --- mixer functions ---------------------------------------------------------

UINT mixerGetNumDevs() {
  std::lock_guard lock(LayerMutex());
  return Current(TheLayer()).mixerCount();
}

// An open mixer handle is accepted in place of a device id and gives a second, independent handle
// to the same device. On failure *phmx is left untouched.
MMRESULT mixerOpen(HMIXER* phmx, UINT uMxId, std::uintptr_t dwCallback,
                   std::uintptr_t /*dwInstance*/, DWORD fdwOpen) {
  if (phmx == nullptr) return MMSYSERR_INVALPARAM;
  // Change notifications are not offered: the program polls.
  if (fdwOpen != CALLBACK_NULL || dwCallback != 0) return MMSYSERR_INVALFLAG;
  std::lock_guard lock(LayerMutex());
  Layer& layer = TheLayer();
  UINT device = 0;
  if (MMRESULT result = ResolveMixer(layer, uMxId, MIXER_OBJECTF_MIXER, device)) return result;
  // The back end can still refuse here, before a handle number is used or the table changes.
  if (MMRESULT result = Current(layer).openMixer(device)) return result;
  HMIXER handle = layer.nextMixer++;
  layer.mixers.emplace(handle, device);
  *phmx = handle;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER hmx) {
  std::lock_guard lock(LayerMutex());
  return TheLayer().mixers.erase(hmx) == 1 ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT mixerGetDevCapsA(UINT uMxId, MIXERCAPS* pmxcaps, UINT cbmxcaps) {
  if (pmxcaps == nullptr || cbmxcaps != SIZEOF_MIXERCAPS) return MMSYSERR_INVALPARAM;
  std::lock_guard lock(LayerMutex());
  Layer& layer = TheLayer();
  UINT device = 0;
  if (MMRESULT result = ResolveMixer(layer, uMxId, MIXER_OBJECTF_MIXER, device)) return result;
  // The back end fills a local record, so the caller's stays unchanged on failure and never holds
  // an unterminated name.
  MIXERCAPS caps{};
  if (MMRESULT result = Current(layer).mixerCaps(device, caps)) return result;
  Terminate(caps.szPname);
  *pmxcaps = caps;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ hmxobj, MIXERLINE* pmxl, DWORD fdwInfo) {
  if (pmxl == nullptr || pmxl->cbStruct != SIZEOF_MIXERLINE) return MMSYSERR_INVALPARAM;
  // fdwInfo carries the query and the object type together. The query is checked here and the type
  // in ResolveMixer.
  const DWORD query = fdwInfo & MIXER_GETLINEINFOF_QUERYMASK;
  if (query != MIXER_GETLINEINFOF_DESTINATION && query != MIXER_GETLINEINFOF_SOURCE &&
      query != MIXER_GETLINEINFOF_LINEID) {
    return MMSYSERR_INVALFLAG;
  }
  std::lock_guard lock(LayerMutex());
  Layer& layer = TheLayer();
  UINT device = 0;
  if (MMRESULT result = ResolveMixer(layer, hmxobj, fdwInfo, device)) return result;
  // Starts from zeros and takes over only the size and the fields that can identify a line. A
  // field the back end leaves alone thus reads as 0 instead of what the caller's record held
  // before.
  MIXERLINE line{};
  line.cbStruct = pmxl->cbStruct;
  line.dwDestination = pmxl->dwDestination;
  line.dwSource = pmxl->dwSource;
  line.dwLineID = pmxl->dwLineID;
  if (MMRESULT result = Current(layer).lineInfo(device, query, line)) return result;
  line.cbStruct = SIZEOF_MIXERLINE;
  Terminate(line.szShortName);
  Terminate(line.szName);
  Terminate(line.Target.szPname);
  *pmxl = line;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ hmxobj, MIXERLINECONTROLS* pmxlc, DWORD fdwControls) {
  if (pmxlc == nullptr || pmxlc->cbStruct != SIZEOF_MIXERLINECONTROLS ||
      pmxlc->cbmxctrl != SIZEOF_MIXERCONTROL || pmxlc->pamxctrl == nullptr ||
      pmxlc->cControls == 0) {
    return MMSYSERR_INVALPARAM;
  }
  // Only the whole list is offered; the program never asks for one control.
  if ((fdwControls & MIXER_GETLINECONTROLSF_QUERYMASK) != MIXER_GETLINECONTROLSF_ALL) {
    return MMSYSERR_INVALFLAG;
  }
  std::lock_guard lock(LayerMutex());
  Layer& layer = TheLayer();
  UINT device = 0;
  if (MMRESULT result = ResolveMixer(layer, hmxobj, fdwControls, device)) return result;
  // The back end writes straight into the caller's array. cControls must be the line's exact
  // control count, so the program needs to know that count, from the line's record, before it
  // calls.
  std::span<MIXERCONTROL> controls(pmxlc->pamxctrl, pmxlc->cControls);
  if (MMRESULT result = Current(layer).lineControls(device, pmxlc->dwLineID, controls)) {
    return result;
  }
  for (MIXERCONTROL& control : controls) {
    control.cbStruct = SIZEOF_MIXERCONTROL;
    Terminate(control.szShortName);
    Terminate(control.szName);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetControlDetailsA(HMIXEROBJ hmxobj, MIXERCONTROLDETAILS* pmxcd, DWORD fdwDetails) {
  const DWORD query = fdwDetails & MIXER_GETCONTROLDETAILSF_QUERYMASK;
  if (query != MIXER_GETCONTROLDETAILSF_VALUE && query != MIXER_GETCONTROLDETAILSF_LISTTEXT) {
    return MMSYSERR_INVALFLAG;
  }
  const bool text = query == MIXER_GETCONTROLDETAILSF_LISTTEXT;
  std::size_t entries = 0;
  // The query decides the record type of paDetails, so the size check below is what keeps a text
  // query from writing into an array of plain values.
  const UINT entrySize =
      text ? SIZEOF_MIXERCONTROLDETAILS_LISTTEXT : SIZEOF_MIXERCONTROLDETAILS_VALUE;
  if (MMRESULT result = CheckDetails(pmxcd, entrySize, entries)) return result;
  // List texts exist per item, so the count of 0 that CheckDetails treats as one entry is refused
  // here.
  if (text && pmxcd->cMultipleItems == 0) return MMSYSERR_INVALPARAM;
  std::lock_guard lock(LayerMutex());
  Layer& layer = TheLayer();
  UINT device = 0;
  if (MMRESULT result = ResolveMixer(layer, hmxobj, fdwDetails, device)) return result;
  Backend& backend = Current(layer);
  if (!text) {
    // The span covers exactly the checked entries. With 2 channels of 3 items it has 6 values, and
    // item 2 of channel 1 is at 1 * 3 + 2 = 5.
    std::span<LONG> values(static_cast<LONG*>(pmxcd->paDetails), entries);
    return backend.getControlValues(device, pmxcd->dwControlID, pmxcd->cChannels,
                                    pmxcd->cMultipleItems, values);
  }
  std::span<MIXERCONTROLDETAILS_LISTTEXT> texts(
      static_cast<MIXERCONTROLDETAILS_LISTTEXT*>(pmxcd->paDetails), entries);
  MMRESULT result = backend.getControlListText(device, pmxcd->dwControlID, pmxcd->cChannels,
                                               pmxcd->cMultipleItems, texts);
  // The names are terminated only on success; after a failure the entries are left as the back end
  // left them.
  if (result == MMSYSERR_NOERROR) {
    for (MIXERCONTROLDETAILS_LISTTEXT& entry : texts) Terminate(entry.szName);
  }
  return result;
}

// Takes the same record as the value query above, so values read with mixerGetControlDetailsA can
// be changed in place and passed back.
MMRESULT mixerSetControlDetails(HMIXEROBJ hmxobj, MIXERCONTROLDETAILS* pmxcd, DWORD fdwDetails) {
  if ((fdwDetails & MIXER_SETCONTROLDETAILSF_QUERYMASK) != MIXER_SETCONTROLDETAILSF_VALUE) {
    return MMSYSERR_INVALFLAG;
  }
  std::size_t entries = 0;
  if (MMRESULT result = CheckDetails(pmxcd, SIZEOF_MIXERCONTROLDETAILS_VALUE, entries)) {
    return result;
  }
  std::lock_guard lock(LayerMutex());
  Layer& layer = TheLayer();
  UINT device = 0;
  if (MMRESULT result = ResolveMixer(layer, hmxobj, fdwDetails, device)) return result;
  // The span is const: the back end reads the caller's values and does not write corrected ones
  // back.
  std::span<const LONG> values(static_cast<const LONG*>(pmxcd->paDetails), entries);
  return Current(layer).setControlValues(device, pmxcd->dwControlID, pmxcd->cChannels,
                                         pmxcd->cMultipleItems, values);
}

// --- wave input ---------------------------------------------------------------

UINT waveInGetNumDevs() {
  std::lock_guard lock(LayerMutex());
  return Current(TheLayer()).waveInCount();
}

// Once phwi is known to be non-null, *phwi is 0 on every failure, and 0 is never a handle. The
// format is checked before the back end is needed, so a bad one fails without choosing a back end.
MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                    std::uintptr_t dwCallback, std::uintptr_t /*dwInstance*/, DWORD fdwOpen) {
  if (phwi == nullptr) return MMSYSERR_INVALPARAM;
  *phwi = 0;
  // Completion is found by polling the headers' done bits; no callbacks.
  if (fdwOpen != CALLBACK_NULL || dwCallback != 0) return MMSYSERR_INVALFLAG;
  if (MMRESULT result = CheckFormat(pwfx)) return result;
  std::lock_guard lock(LayerMutex());
  Layer& layer = TheLayer();
  Backend& backend = Current(layer);
  UINT device = 0;
  if (MMRESULT result = ResolveWaveDevice(uDeviceID, backend.waveInCount(), device)) {
    return result;
  }
  std::unique_ptr<WaveInStream> stream;
  if (MMRESULT result = backend.openWaveIn(device, *pwfx, stream)) return result;
  // The table must not hold a null stream, because FindStream uses null to mean an unknown handle.
  if (!stream) return MMSYSERR_ERROR;
  HWAVEIN handle = layer.nextWaveIn++;
  layer.waveIns.emplace(handle, std::move(stream));
  *phwi = handle;
  return MMSYSERR_NOERROR;
}

// Refuses while headers are queued, so a program that wants to stop early calls waveInReset first,
// then unprepares its headers and closes.
MMRESULT waveInClose(HWAVEIN hwi) {
  std::lock_guard lock(LayerMutex());
  Layer& layer = TheLayer();
  WaveInStream* stream = FindStream(layer.waveIns, hwi);
  if (stream == nullptr) return MMSYSERR_INVALHANDLE;
  if (stream->hasQueuedBuffers()) return WAVERR_STILLPLAYING;
  layer.waveIns.erase(hwi);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInGetDevCapsA(UINT uDeviceID, WAVEINCAPS* pwic, UINT cbwic) {
  if (pwic == nullptr || cbwic == 0) return MMSYSERR_INVALPARAM;
  std::lock_guard lock(LayerMutex());
  Layer& layer = TheLayer();
  WAVEINCAPS caps{};
  // The number may be an open handle or a device id. Handles are tried first; one that is already
  // closed falls through and is then checked as a device id.
  if (WaveInStream* stream = FindStream(layer.waveIns, uDeviceID)) {
    if (MMRESULT result = stream->caps(caps)) return result;
  } else {
    Backend& backend = Current(layer);
    UINT device = 0;
    if (MMRESULT result = ResolveWaveDevice(uDeviceID, backend.waveInCount(), device)) {
      return result;
    }
    if (MMRESULT result = backend.waveInCaps(device, caps)) return result;
  }
  Terminate(caps.szPname);
  return CopyCaps(caps, pwic, cbwic);
}

MMRESULT waveInGetErrorTextA(MMRESULT mmrError, char* pszText, UINT cchText) {
  return ErrorText(mmrError, pszText, cchText);
}

// An unknown handle reaches PrepareHeader as a null stream and is refused there, before the header
// is looked at.
MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
  std::lock_guard lock(LayerMutex());
  return PrepareHeader(FindStream(TheLayer().waveIns, hwi), pwh, cbwh);
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
  std::lock_guard lock(LayerMutex());
  return UnprepareHeader(FindStream(TheLayer().waveIns, hwi), pwh, cbwh);
}

// Needs a prepared header that is not queued. The same header can be added again once it is done,
// without a new prepare, because QueueHeader clears the done bit.
MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
  std::lock_guard lock(LayerMutex());
  WaveInStream* stream = FindStream(TheLayer().waveIns, hwi);
  if (stream == nullptr) return MMSYSERR_INVALHANDLE;
  return QueueHeader(pwh, cbwh, [stream](WAVEHDR* header) { return stream->addBuffer(header); });
}

MMRESULT waveInStart(HWAVEIN hwi) {
  std::lock_guard lock(LayerMutex());
  WaveInStream* stream = FindStream(TheLayer().waveIns, hwi);
  return stream == nullptr ? MMSYSERR_INVALHANDLE : stream->start();
}

// Passes on the stop only. The layer changes no header here, so a header that is still queued
// keeps waveInClose refusing until it is done or waveInReset is called.
MMRESULT waveInStop(HWAVEIN hwi) {
  std::lock_guard lock(LayerMutex());
  WaveInStream* stream = FindStream(TheLayer().waveIns, hwi);
  return stream == nullptr ? MMSYSERR_INVALHANDLE : stream->stop();
}

// The stream marks its queued headers done, which is what lets waveInUnprepareHeader and
// waveInClose succeed afterwards.
MMRESULT waveInReset(HWAVEIN hwi) {
  std::lock_guard lock(LayerMutex());
  WaveInStream* stream = FindStream(TheLayer().waveIns, hwi);
  return stream == nullptr ? MMSYSERR_INVALHANDLE : stream->reset();
}

// --- wave output --------------------------------------------------------------

UINT waveOutGetNumDevs() {
  std::lock_guard lock(LayerMutex());
  return Current(TheLayer()).waveOutCount();
}

// Follows the same order as waveInOpen: clear the handle, check flags and format, then find the
// device and open it. A handle number is used up only once a stream exists.
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                     std::uintptr_t dwCallback, std::uintptr_t /*dwInstance*/, DWORD fdwOpen) {
  if (phwo == nullptr) return MMSYSERR_INVALPARAM;
  *phwo = 0;
  if (fdwOpen != CALLBACK_NULL || dwCallback != 0) return MMSYSERR_INVALFLAG;
  if (MMRESULT result = CheckFormat(pwfx)) return result;
  std::lock_guard lock(LayerMutex());
  Layer& layer = TheLayer();
  Backend& backend = Current(layer);
  UINT device = 0;
  if (MMRESULT result = ResolveWaveDevice(uDeviceID, backend.waveOutCount(), device)) {
    return result;
  }
  std::unique_ptr<WaveOutStream> stream;
  if (MMRESULT result = backend.openWaveOut(device, *pwfx, stream)) return result;
  if (!stream) return MMSYSERR_ERROR;
  HWAVEOUT handle = layer.nextWaveOut++;
  layer.waveOuts.emplace(handle, std::move(stream));
  *phwo = handle;
  return MMSYSERR_NOERROR;
}

// Closing does not wait for the sound to end. The program polls its headers until they are done,
// or cuts playback short with waveOutReset.
MMRESULT waveOutClose(HWAVEOUT hwo) {
  std::lock_guard lock(LayerMutex());
  Layer& layer = TheLayer();
  WaveOutStream* stream = FindStream(layer.waveOuts, hwo);
  if (stream == nullptr) return MMSYSERR_INVALHANDLE;
  if (stream->hasQueuedBuffers()) return WAVERR_STILLPLAYING;
  layer.waveOuts.erase(hwo);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetDevCapsA(UINT uDeviceID, WAVEOUTCAPS* pwoc, UINT cbwoc) {
  if (pwoc == nullptr || cbwoc == 0) return MMSYSERR_INVALPARAM;
  std::lock_guard lock(LayerMutex());
  Layer& layer = TheLayer();
  WAVEOUTCAPS caps{};
  // Asks the open stream itself when given a handle, and the back end by device index otherwise.
  if (WaveOutStream* stream = FindStream(layer.waveOuts, uDeviceID)) {
    if (MMRESULT result = stream->caps(caps)) return result;
  } else {
    Backend& backend = Current(layer);
    UINT device = 0;
    if (MMRESULT result = ResolveWaveDevice(uDeviceID, backend.waveOutCount(), device)) {
      return result;
    }
    if (MMRESULT result = backend.waveOutCaps(device, caps)) return result;
  }
  Terminate(caps.szPname);
  return CopyCaps(caps, pwoc, cbwoc);
}

MMRESULT waveOutGetErrorTextA(MMRESULT mmrError, char* pszText, UINT cchText) {
  return ErrorText(mmrError, pszText, cchText);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
  std::lock_guard lock(LayerMutex());
  return PrepareHeader(FindStream(TheLayer().waveOuts, hwo), pwh, cbwh);
}

// Fails with WAVERR_STILLPLAYING until the header has been played or reset, so the buffer must be
// kept until this call succeeds.
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
  std::lock_guard lock(LayerMutex());
  return UnprepareHeader(FindStream(TheLayer().waveOuts, hwo), pwh, cbwh);
}

// The lock is held only while the header is handed over, not while it plays. Writing several
// headers in a row queues them in that order.
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
  std::lock_guard lock(LayerMutex());
  WaveOutStream* stream = FindStream(TheLayer().waveOuts, hwo);
  if (stream == nullptr) return MMSYSERR_INVALHANDLE;
  return QueueHeader(pwh, cbwh, [stream](WAVEHDR* header) { return stream->write(header); });
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
  std::lock_guard lock(LayerMutex());
  WaveOutStream* stream = FindStream(TheLayer().waveOuts, hwo);
  return stream == nullptr ? MMSYSERR_INVALHANDLE : stream->reset();
}
