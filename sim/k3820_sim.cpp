/*
 * Simulates the K3820 behind one mutex m_, which guards link state (attached links, plug, hub
 * port), the per-link transfer queues, firmware download, settings stores, injected faults and a
 * bounded traffic log. Writes flow through onWrite, takeWrite and takeCommand, which split bytes
 * into frames. handleFrame and handleCommand build replies with reply, answer shapes them and
 * queues them with enqueue, and read drains the queues. Helpers that take no lock (takeWrite,
 * takeCommand, answer, enqueue, record, dropLink, updateProgramming, alertLink) are only called
 * with m_ held. Listeners are copied under the lock and called after it is released.
 */
#include "sim/k3820_sim.h"

#include <algorithm>
#include <cstring>

#include "platform/base/byteorder.h"
#include "formats/devicepacket.h"
#include "formats/firmware_image.h"
#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/base/wstr.h"
#include "platform/devices/paths.h"

namespace sim {

namespace {

constexpr const char* kVid = "0f3e";
constexpr const char* kPid = "3820";
constexpr const char* kDefaultId = "MFG:Torvane;MDL:K3820;CLS:PRINTER;DES:Torvane K3820;";
// Pending bytes of an incomplete frame are dropped beyond this.
constexpr size_t kMaxPartial = 65536;

}  // namespace

// The parallel link is always attached. Only one USB link is attached: UsbMaker when
// machine::platform() reports Windows9x, else Usb. The starting hub port is the first entry of
// hubHistory.
K3820Sim::K3820Sim() : deviceId_(kDefaultId) {
    state_.attached[index(Link::Parallel)] = true;
    bool oldSystem = machine::platform() == machine::Platform::Windows9x;
    state_.attached[index(oldSystem ? Link::UsbMaker : Link::Usb)] = true;
    state_.hubHistory.push_back(state_.hubPort);
}

// --- link ----------------------------------------------------------------

void K3820Sim::setAttached(Link link, bool on) {
    // The link at index 0 cannot be changed, and nothing is notified for it.
    if (index(link) == 0) return;
    {
        std::lock_guard<std::mutex> hold(m_);
        state_.attached[index(link)] = on;
    }
    // Notifies after the lock is released, with Arrival or Removal, even if the value did not
    // change.
    notify(on ? LinkEvent::Arrival : LinkEvent::Removal);
}

bool K3820Sim::attached(Link link) const {
    std::lock_guard<std::mutex> hold(m_);
    return state_.attached[index(link)];
}

void K3820Sim::setLpt(int n) {
    std::lock_guard<std::mutex> hold(m_);
    state_.lpt = n;
}

int K3820Sim::lpt() const {
    std::lock_guard<std::mutex> hold(m_);
    return state_.lpt;
}

void K3820Sim::plug() {
    {
        std::lock_guard<std::mutex> hold(m_);
        // A repeated plug (or unplug) is a no-op and sends no notification.
        if (state_.plugged) return;
        state_.plugged = true;
    }
    notify(LinkEvent::Arrival);
}

void K3820Sim::unplug() {
    {
        std::lock_guard<std::mutex> hold(m_);
        if (!state_.plugged) return;
        dropLink();
    }
    notify(LinkEvent::Removal);
}

// Caller holds m_. Clearing every queue and partial frame means no answer to a command sent before
// the unplug can be read after a replug.
void K3820Sim::dropLink() {
    state_.plugged = false;
    // What was on the wire is lost with the link.
    for (auto& q : queues_) {
        q.out.clear();
        q.partial.clear();
    }
}

bool K3820Sim::plugged() const {
    std::lock_guard<std::mutex> hold(m_);
    return state_.plugged;
}

void K3820Sim::moveToHubPort(int n) {
    {
        std::lock_guard<std::mutex> hold(m_);
        // Only ports 1 to 9 are accepted, and moving to the current port does nothing. hubHistory
        // keeps each port once, in the order first visited: start at 1, move to 3, then to 1, and
        // the history is {1, 3}.
        if (n < 1 || n > 9 || n == state_.hubPort) return;
        state_.hubPort = n;
        if (std::find(state_.hubHistory.begin(), state_.hubHistory.end(), n) == state_.hubHistory.end())
            state_.hubHistory.push_back(n);
        // Only the USB queues are cleared; parallel traffic survives a move.
        for (Link l : {Link::Usb, Link::UsbMaker}) {
            queues_[index(l)].out.clear();
            queues_[index(l)].partial.clear();
        }
    }
    notify(LinkEvent::Moved);
}

int K3820Sim::hubPort() const {
    std::lock_guard<std::mutex> hold(m_);
    return state_.hubPort;
}

LinkState K3820Sim::linkState() const {
    std::lock_guard<std::mutex> hold(m_);
    return state_;
}

std::string K3820Sim::interfacePathAt(Link link, int hubPort) {
    // A device without a serial number: the hub port is part of its instance.
    return devices::makeInterfacePath(link, kVid, kPid, "5&1c2d3e4f&0&" + std::to_string(hubPort));
}

std::string K3820Sim::deviceInstanceAt(int hubPort) {
    return std::string("USB\\VID_0F3E&PID_3820\\5&1c2d3e4f&0&") + std::to_string(hubPort);
}

std::string K3820Sim::usbprintDeviceKey() { return "Torvane_K3820D4E7"; }

std::string K3820Sim::usbprintInstanceAt(int hubPort) { return "6&2a7b9c1d&0&USB00" + std::to_string(hubPort); }

// hubPort() takes m_, so this must not be called with m_ held; interfaces uses interfacePathAt
// directly for that reason.
std::string K3820Sim::interfacePath(Link link) const { return interfacePathAt(link, hubPort()); }

// Parallel is never listed. A USB link is listed only while linkUp holds for it, under the current
// hub port's path.
std::vector<std::string> K3820Sim::interfaces(Link link) const {
    std::lock_guard<std::mutex> hold(m_);
    if (link == Link::Parallel || !linkUp(link)) return {};
    return {interfacePathAt(link, state_.hubPort)};
}

void K3820Sim::setLinkListener(std::function<void(LinkEvent, const LinkState&)> listener) {
    std::lock_guard<std::mutex> hold(m_);
    listener_ = std::move(listener);
}

void K3820Sim::setDownloadListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> hold(m_);
    downloadListener_ = std::move(listener);
}

// The listener sees a snapshot of the state taken here. Because it runs outside the lock, it may
// call the simulator's locking methods without deadlock.
void K3820Sim::notify(LinkEvent e) {
    std::function<void(LinkEvent, const LinkState&)> l;
    LinkState s;
    {
        std::lock_guard<std::mutex> hold(m_);
        l = listener_;
        s = state_;
    }
    if (l) l(e, s);
}

void K3820Sim::setDeviceId(const std::string& id) {
    std::lock_guard<std::mutex> hold(m_);
    deviceId_ = id;
}

// Checks run in order: not plugged gives ERROR_DEVICE_NOT_CONNECTED; a headerless download is
// ended; programming gives ERROR_GEN_FAILURE; then injected failures apply. A null id is allowed,
// and the call still uses up the fault counters.
DWORD K3820Sim::deviceId(std::string* id) {
    std::lock_guard<std::mutex> hold(m_);
    if (!state_.plugged) return ERROR_DEVICE_NOT_CONNECTED;
    if (download_ == Download::Receiving) {
        // An image without our header ends at the next identity request; it
        // has been programming since its last byte came.
        download_ = Download::Programming;
        programmingUntil_ = lastImageWrite_ + options_.programmingMs;
        // A headerless image carries no version, so the version after programming is the current
        // one.
        newVersion_ = version_;
    }
    updateProgramming();
    if (download_ == Download::Programming) return ERROR_GEN_FAILURE;
    // idPassesFirst lets that many requests through before idFailures applies. With 2 passes and 1
    // failure: success, success, failure, then success again.
    if (faults_.idFailures > 0 && faults_.idPassesFirst > 0) {
        --faults_.idPassesFirst;
    } else if (faults_.idFailures > 0) {
        --faults_.idFailures;
        return ERROR_GEN_FAILURE;
    }
    if (id) *id = deviceId_;
    return 0;
}

// A parallel path needs a matching lpt and an attached parallel link, whether or not the device is
// plugged. A USB path needs linkUp and a case-insensitive match with the current port's path, so a
// handle from before a move fails. error is written only on failure.
bool K3820Sim::canOpen(const devices::DevicePath& path, DWORD* error) const {
    std::lock_guard<std::mutex> hold(m_);
    if (path.kind == Link::Parallel) {
        // The ECP driver's port exists whether or not the device answers.
        if (path.lpt != state_.lpt || !state_.attached[index(Link::Parallel)]) {
            *error = ERROR_FILE_NOT_FOUND;
            return false;
        }
        return true;
    }
    if (!linkUp(path.kind) || !strEqualNoCase(path.interfacePath, interfacePathAt(path.kind, state_.hubPort))) {
        *error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    return true;
}

// --- traffic --------------------------------------------------------------

devices::WriteOutcome K3820Sim::onWrite(Link link, const uint8_t* data, size_t size) {
    // The write is taken under the lock. The Removal notification and the download listener run
    // afterwards, outside it. vanished_ and downloadStarted_ fire once each and are reset here.
    devices::WriteOutcome w;
    bool vanished = false;
    std::function<void()> downloadStarted;
    {
        std::lock_guard<std::mutex> hold(m_);
        w = takeWrite(link, data, size);
        vanished = vanished_;
        vanished_ = false;
        if (downloadStarted_) downloadStarted = downloadListener_;
        downloadStarted_ = false;
    }
    if (vanished) notify(LinkEvent::Removal);
    if (downloadStarted) downloadStarted();
    return w;
}

devices::WriteOutcome K3820Sim::takeWrite(Link link, const uint8_t* data, size_t size) {
    devices::WriteOutcome w;
    // On a link that is down, parallel writes stall with no error, while USB writes fail.
    if (!linkUp(link)) {
        if (link == Link::Parallel) {
            w.status = devices::WriteOutcome::Stalled;  // nobody takes the bytes
        } else {
            w.status = devices::WriteOutcome::Failed;
            w.error = ERROR_DEVICE_NOT_CONNECTED;
        }
        return w;
    }
    record('W', link, Bytes(data, data + size));
    // A command after one whose answers were held back: they come now.
    for (Transfer& t : queues_[index(link)].out) t.late = false;
    bool holdsBack = faults_.late;
    w = takeCommand(link, data, size);
    if (holdsBack) faults_.late = false;
    return w;
}

devices::WriteOutcome K3820Sim::takeCommand(Link link, const uint8_t* data, size_t size) {
    devices::WriteOutcome w;
    // Programming may end here on time, before the new bytes are looked at.
    updateProgramming();
    if (download_ == Download::Receiving) {
        takeImage(data, size);
        return w;
    }
    if (download_ == Download::Programming) return w;  // the device ignores the link while programming
    Queue& q = queues_[index(link)];
    // A scanner command is recognised only when no frame is half received; otherwise the bytes
    // continue the pending frame.
    if (q.partial.empty() && Scanner::isScannerCommand(data, size)) {
        data_.insert(data_.end(), data, data + size);
        Bytes a = scanner_.onCommand(data, size);
        if (!a.empty()) answer(link, a, false);
        return w;
    }
    // Pending partial bytes go first, so a head split across two writes is joined.
    Bytes buf = std::move(q.partial);
    q.partial.clear();
    buf.insert(buf.end(), data, data + size);
    size_t at = 0;
    while (at < buf.size()) {
        // At the first byte that is not the start byte, everything from there to the end of the
        // write is kept as data, including any later frames.
        if (buf[at] != devicepacket::kStart) {
            // Unframed bytes (print data, scanner commands) up to the next write.
            data_.insert(data_.end(), buf.begin() + long(at), buf.end());
            break;
        }
        // Fewer than 3 bytes means the big-endian count is not complete yet.
        if (buf.size() - at < 3) {
            q.partial.assign(buf.begin() + long(at), buf.end());
            break;
        }
        // The 3 head bytes plus the count, which covers the class byte and body. The loopback
        // probe has count 4, so it is 7 bytes long.
        size_t total = 3 + size_t(devicepacket::count(buf.data() + at));
        if (buf.size() - at < total) {
            // A partial frame over kMaxPartial bytes is not kept; it is dropped whole.
            if (buf.size() - at <= kMaxPartial) q.partial.assign(buf.begin() + long(at), buf.end());
            break;
        }
        Bytes frame(buf.begin() + long(at), buf.begin() + long(at + total));
        at += total;
        handleFrame(link, frame);
        if (download_ == Download::Receiving) {
            // The image follows the start command, possibly in the same write.
            if (at < buf.size()) takeImage(buf.data() + at, buf.size() - at);
            break;
        }
    }
    return w;
}

devices::ReadOutcome K3820Sim::read(Link link, size_t max) {
    std::lock_guard<std::mutex> hold(m_);
    devices::ReadOutcome r;
    // On a link that is down, USB reads fail with ERROR_DEVICE_NOT_CONNECTED, and parallel reads
    // return the default outcome.
    if (!linkUp(link)) {
        if (link != Link::Parallel) {
            r.status = devices::ReadOutcome::Failed;
            r.error = ERROR_DEVICE_NOT_CONNECTED;
        }
        return r;
    }
    Queue& q = queues_[index(link)];
    DWORD now = GetTickCount();
    // The signed difference handles tick wrap: readyAt 0xFFFFFFF0 and now 0x10 give +0x20, so the
    // transfer is ready.
    auto ready = [&](const Transfer& t) { return !t.late && int32_t(now - t.readyAt) >= 0; };
    // While the held fault is on, nothing is returned and the queue is kept.
    if (q.out.empty() || !ready(q.out.front()) || faults_.held) return r;
    r.status = devices::ReadOutcome::Data;
    for (;;) {
        Transfer& t = q.out.front();
        // With max 64 and a 100-byte transfer at the front, 64 bytes are returned and 36 stay at
        // the front.
        size_t room = max - r.bytes.size();
        if (t.bytes.size() > room) {
            // The rest of a transfer stays for the next read.
            r.bytes.insert(r.bytes.end(), t.bytes.begin(), t.bytes.begin() + long(room));
            t.bytes.erase(t.bytes.begin(), t.bytes.begin() + long(room));
            break;
        }
        bool zeroLength = t.bytes.empty();
        r.bytes.insert(r.bytes.end(), t.bytes.begin(), t.bytes.end());
        q.out.pop_front();
        // Joining stops when coalesce is off, at a zero-length transfer, at a transfer not yet
        // ready, or when the buffer is full. An empty transfer is never appended to data, so it
        // comes back from a read of its own.
        if (!options_.coalesce || zeroLength || q.out.empty() || !ready(q.out.front()) ||
            q.out.front().bytes.empty() || r.bytes.size() >= max)
            break;
    }
    return r;
}

size_t K3820Sim::pending(Link link) const {
    std::lock_guard<std::mutex> hold(m_);
    return queues_[index(link)].out.size();
}

void K3820Sim::enqueue(Link link, Bytes bytes, DWORD readyAt) {
    // On Usb with zeroLengthAfter64, a nonzero multiple of 64 bytes is followed by an empty
    // transfer: 128 bytes make two queue entries, 100 bytes make one. Both share readyAt and the
    // late flag.
    bool zlp = link == Link::Usb && options_.zeroLengthAfter64 && !bytes.empty() && bytes.size() % 64 == 0;
    queues_[index(link)].out.push_back({std::move(bytes), readyAt, faults_.late});
    if (zlp) queues_[index(link)].out.push_back({Bytes(), readyAt, faults_.late});
}

void K3820Sim::answer(Link link, const Bytes& given, bool packetReply) {
    // silent drops every answer before it is logged.
    if (faults_.silent) return;
    Bytes plain = given;
    // Appends padBody zero bytes and rewrites the count to cover them, capped at 0xFFFF. A 7-byte
    // reply with count 4 and padBody 3 becomes 10 bytes with count 7.
    if (faults_.padBody && plain.size() >= 4) {
        plain.insert(plain.end(), faults_.padBody, 0);
        size_t count = std::min<size_t>(plain.size() - 3, 0xFFFF);
        plain[1] = uint8_t(count >> 8);
        plain[2] = uint8_t(count);
    }
    // An answer whose command byte (offset 6) is in silentCommands is dropped before logging.
    if (plain.size() > 6 && std::find(faults_.silentCommands.begin(), faults_.silentCommands.end(), plain[6]) !=
                                faults_.silentCommands.end())
        return;
    // The log records the answer before junk and damage, which change only what the reader gets.
    // slowMs delays every piece equally.
    DWORD readyAt = GetTickCount() + faults_.slowMs;
    record('A', link, plain);
    if (!faults_.junk.empty()) enqueue(link, faults_.junk, readyAt);
    // Applied to each piece: the count shift is clamped to 0..0xFFFF, then shortBy bytes are cut
    // (an empty piece at most), then extraBytes zero bytes are added.
    auto damage = [&](Bytes b) {
        if (faults_.countDelta && b.size() >= 3) {
            int count = int(devicepacket::count(b.data())) + faults_.countDelta;
            count = std::clamp(count, 0, 0xFFFF);
            putBE16(b.data() + 1, uint16_t(count));
        }
        b.resize(b.size() > faults_.shortBy ? b.size() - faults_.shortBy : 0);
        b.insert(b.end(), faults_.extraBytes, 0);
        return b;
    };
    if (!packetReply || options_.partBody == 0 || plain.size() <= 4) {
        enqueue(link, damage(plain), readyAt);
        return;
    }
    // Body after the 4-byte head in "q" parts, the last piece as the final packet.
    size_t at = 4;
    while (at < plain.size()) {
        size_t n = std::min(options_.partBody, plain.size() - at);
        bool last = at + n >= plain.size();
        Bytes part{devicepacket::kStart, uint8_t((n + 1) >> 8), uint8_t(n + 1), last ? devicepacket::kReply : devicepacket::kReplyPart};
        part.insert(part.end(), plain.begin() + long(at), plain.begin() + long(at + n));
        enqueue(link, damage(part), readyAt);
        at += n;
    }
}

Bytes K3820Sim::reply(uint8_t command, const Bytes& tail) const {
    // With tail {1} the reply is 8 bytes: kStart, 00 05, kReply, E0, 82, command, 01.
    size_t count = 4 + tail.size();  // class, E0, 82, command, tail
    Bytes b{devicepacket::kStart, uint8_t(count >> 8), uint8_t(count), devicepacket::kReply, 0xE0, 0x82, command};
    b.reserve(b.size() + tail.size());
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

void K3820Sim::handleFrame(Link link, const Bytes& frame) {
    // Only the command and outside classes are processed; all other frames are ignored.
    if (frame.size() < 4) return;  // a count of 0: no class byte
    uint8_t cls = frame[3];
    if (cls != devicepacket::kCommand && cls != devicepacket::kOutside) return;  // the device takes commands only
    // The loopback probe: A5 00 04 50 03 04 00.
    if (frame.size() == 7 && frame[4] == 0x03 && frame[5] == 0x04) {
        answer(link, Bytes{devicepacket::kStart, 0x00, 0x04, devicepacket::kReply, 0x03, 0x04, 0x00}, false);
        return;
    }
    // handleCommand checks lengths itself and ignores malformed frames; the cartridge test below
    // can match the same frame independently.
    if (frame.size() >= 7 && frame[4] == 0xE0 && frame[5] == 0x82) handleCommand(link, frame);
    // The printer-status library's cartridge write: '@' E0 81 00 01 record (no answer).
    if (cls == devicepacket::kOutside && frame.size() >= 8 && frame[4] == 0xE0 && frame[5] == CMD_CARTRIDGE_SET &&
        frame[6] == 0x00 && frame[7] == 0x01)
        applyCartridgeRecord(bay_, frame.data() + 8, frame.size() - 8);
}

// f[6] is the command and f[7] the sub-byte. Each case checks the frame length and silently drops
// anything else, since no error answer exists.
void K3820Sim::handleCommand(Link link, const Bytes& f) {
    const size_t len = f.size();
    const uint8_t cmd = f[6];
    const uint8_t sub = len > 7 ? f[7] : 0;
    switch (cmd) {
    case CMD_BUSY_QUERY:
        if (len == 7) answer(link, reply(cmd, {uint8_t(busy_ ? 1 : 0)}), true);
        return;
    case CMD_DOWNLOAD_START:
        if (len != 7) return;
        // A start sent in the outside class gets no answer. When busy, the answer reports busy and
        // no download starts.
        if (f[3] == devicepacket::kCommand) answer(link, reply(cmd, {uint8_t(busy_ ? 1 : 0)}), true);
        if (!busy_) {
            download_ = Download::Receiving;
            image_.clear();
            // onWrite checks this flag and calls the download listener after the lock is released.
            downloadStarted_ = true;
        }
        return;
    case CMD_FIRMWARE_VERSION: {
        if (len != 7) return;
        // Sent as three ASCII digits of the version clamped to 0..999: 123 gives "123", 1234 gives
        // "999". A 3-byte versionBytes fault replaces them.
        int v = std::clamp(version_, 0, 999);
        Bytes digits{uint8_t('0' + v / 100), uint8_t('0' + v / 10 % 10), uint8_t('0' + v % 10)};
        if (faults_.versionBytes.size() == 3) digits = faults_.versionBytes;
        answer(link, reply(cmd, digits), false);
        return;
    }
    case CMD_GET_EVENT: {
        if (len != 7) return;
        // An empty panel queue gives a zero-filled event; the event goes out as the raw bytes of
        // the struct.
        PanelEvent e{};
        if (!panel_.empty()) {
            e = panel_.front();
            panel_.pop_front();
        }
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&e);
        answer(link, reply(cmd, Bytes(p, p + sizeof e)), false);
        return;
    }
    case CMD_GET:
        if (len == 7) {
            Bytes tail{0x00, 0x00};
            tail.reserve(tail.size() + settings_.size());
            tail.insert(tail.end(), settings_.begin(), settings_.end());
            answer(link, reply(cmd, tail), false);
        } else if (len == 8 && sub == 'S') {
            Bytes tail{sub};
            tail.reserve(tail.size() + faxForward_.size());
            tail.insert(tail.end(), faxForward_.begin(), faxForward_.end());
            answer(link, reply(cmd, tail), false);
        }
        return;
    case CMD_SET:
        switch (sub) {
        case 'A':
            // 'A' needs a 104-byte frame, whose 96 bytes from offset 8 replace the settings block.
            if (len != 104) return;
            std::copy(f.begin() + 8, f.begin() + 104, settings_.begin());
            break;
        case 'F':
            if (len == 26) {
                ScanToEntry e;
                e.fileType = f[9];
                std::copy(f.begin() + 10, f.begin() + 26, e.name.begin());
                // The slot key is f[8] - 99, so 100 gives slot 1. A 26-byte frame stores the
                // entry. A 9-byte frame deletes the slot and answers with its own three-byte tail.
                scanTo_[int(f[8]) - 99] = e;
            } else if (len == 9) {
                scanTo_.erase(int(f[8]) - 99);
                answer(link, reply(cmd, {sub, 0x00, 0x00}), true);
                return;
            } else {
                return;
            }
            break;
        case 'P':
            if (len != 15) return;
            std::copy(f.begin() + 8, f.begin() + 15, clock_.begin());
            break;
        case 'Q': {
            // Needs f[8] records of 68 bytes after byte 9: two records make a 145-byte frame. They
            // are appended to the list, not replacing it.
            if (len < 9 || len != 9 + 68 * size_t(f[8])) return;
            for (size_t i = 0; i < f[8]; ++i) {
                SpeedSendRecord r;
                std::copy(f.begin() + long(9 + 68 * i), f.begin() + long(9 + 68 * (i + 1)), r.begin());
                speedSend_.push_back(r);
            }
            break;
        }
        case 'S':
            if (len != 68) return;
            std::copy(f.begin() + 8, f.begin() + 68, faxForward_.begin());
            break;
        default: return;
        }
        // Every accepted set is answered with the sub-byte and 0.
        answer(link, reply(cmd, {sub, 0x00}), true);
        return;
    case CMD_PC_FAX:
        // Frames of 8 to 2056 bytes with sub 1 to 8 are kept whole for tests.
        if (len < 8 || len > 2056 || sub < 1 || sub > 8) return;
        pcFax_.push_back(f);
        answer(link, reply(cmd, {sub, 0x00}), true);
        return;
    case CMD_CLEAR:
        if (len != 9 || sub != 'D') return;
        clears_.push_back(f[8]);
        // Selector 2 also empties the speed-send list.
        if (f[8] == 2) speedSend_.clear();
        answer(link, reply(cmd, {sub, 0x00}), true);
        return;
    case CMD_CARTRIDGE_GET:
        if (len == 7) answer(link, reply(cmd, cartridgeRecord(bay_, deviceId_)), true);
        return;
    case CMD_PRINTER_ALERT:
        if (len == 7) answer(link, reply(cmd, {bay_.alert}), true);
        return;
    default: return;  // unknown commands go unanswered
    }
}

// --- firmware -------------------------------------------------------------

// An image with its header (formats/firmware_image.h) ends where its
// payload length says, and is programmed only when its checksum holds.
// Without the header the image ends at the next identity request; the
// version stays whenever the image is not sound.
namespace {
// A 32-bit CRC computed bit by bit with a reflected polynomial, starting from all ones and
// inverted at the end.
uint32_t imageCrc(const uint8_t* data, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}
}  // namespace

void K3820Sim::takeImage(const uint8_t* data, size_t size) {
    image_.insert(image_.end(), data, data + size);
    // Each write restarts this time, which times the programming of a headerless image.
    lastImageWrite_ = GetTickCount();
    // Once the image reaches the fault's byte count while plugged, the download is abandoned and
    // the link is dropped. vanished_ makes onWrite send Removal.
    if (faults_.vanishAfterImageBytes && image_.size() >= faults_.vanishAfterImageBytes && state_.plugged) {
        // Gone in the middle of the image: the device comes back idle, with its old firmware.
        download_ = Download::Idle;
        dropLink();
        vanished_ = true;
        return;
    }
    using namespace firmwareimage;
    // Without a header, reception continues until an identity request. With one, it waits for the
    // whole payload.
    if (!hasHeader(image_.data(), image_.size())) return;
    const size_t payload = payloadLength(image_.data());
    if (image_.size() - kHeaderSize < payload) return;
    // The checksum is the last kChecksumSize bytes of the payload, stored big-endian, and covers
    // every image byte before it. A payload shorter than that is never sound.
    const size_t checked = kHeaderSize + payload - kChecksumSize;
    const bool sound = payload >= kChecksumSize && imageCrc(image_.data(), checked) == getBE32(image_.data() + checked);
    // A bad checksum still starts programming but keeps the current version.
    newVersion_ = sound ? int(version(image_.data())) : version_;
    download_ = Download::Programming;
    programmingUntil_ = GetTickCount() + options_.programmingMs;
}

// Programming ends once the tick count reaches programmingUntil_ (a signed compare, so wrap is
// handled), unless neverReturns is set. The new version takes effect at that moment.
void K3820Sim::updateProgramming() {
    if (download_ == Download::Programming && !faults_.neverReturns &&
        int32_t(GetTickCount() - programmingUntil_) >= 0) {
        download_ = Download::Idle;
        version_ = newVersion_;
    }
}

// --- state tests set ------------------------------------------------------

CartridgeBay K3820Sim::cartridgeBay() const {
    std::lock_guard<std::mutex> hold(m_);
    return bay_;
}

void K3820Sim::setCartridgeBay(const CartridgeBay& bay) {
    std::lock_guard<std::mutex> hold(m_);
    bay_ = bay;
}

void K3820Sim::setPrinterAlert(uint8_t alert) {
    std::lock_guard<std::mutex> hold(m_);
    bay_.alert = alert;
}

void K3820Sim::setBusy(bool busy) {
    std::lock_guard<std::mutex> hold(m_);
    busy_ = busy;
}

void K3820Sim::setFirmwareVersion(int times100) {
    std::lock_guard<std::mutex> hold(m_);
    version_ = times100;
}

int K3820Sim::firmwareVersion() const {
    std::lock_guard<std::mutex> hold(m_);
    return version_;
}

Bytes K3820Sim::firmwareImage() const {
    std::lock_guard<std::mutex> hold(m_);
    return image_;
}

bool K3820Sim::programming() {
    std::lock_guard<std::mutex> hold(m_);
    // Updating first lets a finished programming be seen without any traffic.
    updateProgramming();
    return download_ == Download::Programming;
}

void K3820Sim::pushPanelEvent(const PanelEvent& e) {
    std::lock_guard<std::mutex> hold(m_);
    panel_.push_back(e);
}

size_t K3820Sim::panelEventsQueued() const {
    std::lock_guard<std::mutex> hold(m_);
    return panel_.size();
}

Link K3820Sim::alertLink() const {
    // An explicitly set link wins. Otherwise the first attached of Usb, UsbMaker and Parallel is
    // used, and Usb if none is attached.
    if (alertLinkSet_) return alertLink_;
    for (Link l : {Link::Usb, Link::UsbMaker, Link::Parallel})
        if (state_.attached[index(l)]) return l;
    return Link::Usb;
}

void K3820Sim::pushAlert(uint8_t type, uint8_t d1, uint8_t d2) {
    // Count 8 covers the class byte and the seven body bytes, making an 11-byte frame.
    pushUnsolicited(Bytes{devicepacket::kStart, 0x00, 0x08, devicepacket::kAlert, 0x00, 0x73, 0xFF, 0x08, type, d1, d2});
}

void K3820Sim::pushUnsolicited(const Bytes& bytes) {
    std::lock_guard<std::mutex> hold(m_);
    Link l = alertLink();
    // Dropped without a trace while the alert link is down. Otherwise queued ready at once,
    // untouched by slowMs, junk or damage.
    if (!linkUp(l)) return;
    record('U', l, bytes);
    enqueue(l, bytes, GetTickCount());
}

void K3820Sim::setAlertLink(Link link) {
    std::lock_guard<std::mutex> hold(m_);
    alertLink_ = link;
    alertLinkSet_ = true;
}

SettingsBlock K3820Sim::settingsBlock() const {
    std::lock_guard<std::mutex> hold(m_);
    return settings_;
}
void K3820Sim::setSettingsBlock(const SettingsBlock& b) {
    std::lock_guard<std::mutex> hold(m_);
    settings_ = b;
}
FaxForwardBlock K3820Sim::faxForwardBlock() const {
    std::lock_guard<std::mutex> hold(m_);
    return faxForward_;
}
void K3820Sim::setFaxForwardBlock(const FaxForwardBlock& b) {
    std::lock_guard<std::mutex> hold(m_);
    faxForward_ = b;
}
DeviceClock K3820Sim::deviceClock() const {
    std::lock_guard<std::mutex> hold(m_);
    return clock_;
}
std::vector<SpeedSendRecord> K3820Sim::speedSendList() const {
    std::lock_guard<std::mutex> hold(m_);
    return speedSend_;
}
std::map<int, ScanToEntry> K3820Sim::scanToMenu() const {
    std::lock_guard<std::mutex> hold(m_);
    return scanTo_;
}
std::vector<Bytes> K3820Sim::pcFaxPackets() const {
    std::lock_guard<std::mutex> hold(m_);
    return pcFax_;
}
std::vector<int> K3820Sim::clearSelectors() const {
    std::lock_guard<std::mutex> hold(m_);
    return clears_;
}
Bytes K3820Sim::dataReceived() const {
    std::lock_guard<std::mutex> hold(m_);
    return data_;
}

Faults K3820Sim::faults() const {
    std::lock_guard<std::mutex> hold(m_);
    return faults_;
}
void K3820Sim::setFaults(const Faults& f) {
    std::lock_guard<std::mutex> hold(m_);
    faults_ = f;
}
Options K3820Sim::options() const {
    std::lock_guard<std::mutex> hold(m_);
    return options_;
}
void K3820Sim::setOptions(const Options& o) {
    std::lock_guard<std::mutex> hold(m_);
    options_ = o;
}

// --- log ------------------------------------------------------------------

void K3820Sim::record(char what, Link link, Bytes bytes) {
    logBytes_ += bytes.size();
    log_.push_back({GetTickCount(), what, link, std::move(bytes)});
    // Bounded by both entry count and total bytes, dropping the oldest first. The newest entry is
    // always kept, even alone over kLogBytes.
    while (log_.size() > 1 && (log_.size() > kLogEntries || logBytes_ > kLogBytes)) {
        logBytes_ -= log_.front().bytes.size();
        log_.pop_front();
    }
}

std::vector<LogEntry> K3820Sim::log() const {
    std::lock_guard<std::mutex> hold(m_);
    return std::vector<LogEntry>(log_.begin(), log_.end());
}

// writes and answers filter the bounded log, so traffic older than the limits is missing from
// them.
std::vector<Bytes> K3820Sim::writes() const {
    std::lock_guard<std::mutex> hold(m_);
    std::vector<Bytes> out;
    for (const auto& e : log_)
        if (e.what == 'W') out.push_back(e.bytes);
    return out;
}

std::vector<Bytes> K3820Sim::answers() const {
    std::lock_guard<std::mutex> hold(m_);
    std::vector<Bytes> out;
    for (const auto& e : log_)
        if (e.what == 'A') out.push_back(e.bytes);
    return out;
}

void K3820Sim::clearLog() {
    std::lock_guard<std::mutex> hold(m_);
    log_.clear();
    // The byte total is reset with the entries, so the trimming in record stays correct.
    logBytes_ = 0;
}

}  // namespace sim
