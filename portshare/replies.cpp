// Replies and alerts in what is read from the port. A reply is taken only
// when it answers the command that was written (its first body bytes echo
// the command's code and, where it has one, its sub byte), so a reply left
// over from an earlier command, junk before the answer or an alert never
// stands in for it; alert packets found in any read go to the alert
// windows; a reply longer than one read is consumed whole, so its tail
// never reaches the next command. The replies owed to askers that are gone
// are noted in the shared guards and dropped, in order, when they come.
#include <algorithm>
#include <cstring>

#include "formats/devicepacket.h"
#include "platform/ipc/liveness.h"
#include "portshare/debuglog.h"
#include "portshare/internal.h"

namespace portshare {
namespace {

constexpr size_t kEcho = 3;     // body bytes every reply echoes: E0 82 and the command byte
constexpr size_t kMaxEcho = 4;  // and the sub byte of a command that has one

size_t packetSize(const BYTE* p) { return 3 + devicepacket::count(p); }

// An alert packet as the device sends it: class 'B', 73 FF 08 at offset 5.
bool isAlertPacket(const BYTE* p, size_t size) {
    return size >= 11 && p[0] == devicepacket::kStart && p[3] == devicepacket::kAlert && p[5] == 0x73 &&
           p[6] == 0xFF && p[7] == 0x08;
}

void postAlert(int alertRecord, const BYTE* p, size_t size) {
    if (isMonitorIndex(DWORD(alertRecord)) && size >= 11) DecodeAlert(alertRecord, p + 5, std::min<size_t>(size, 255) - 5);
}

}  // namespace

size_t takeAlerts(int alertRecord, BYTE* data, size_t size) {
    // Only a block made of whole packets is looked into: scanner image data
    // or print data is left as it came.
    size_t pos = 0;
    bool alerts = false;
    while (pos < size) {
        if (data[pos] != devicepacket::kStart || size - pos < 4) return size;
        size_t n = packetSize(data + pos);
        if (n > size - pos) return size;
        alerts = alerts || isAlertPacket(data + pos, n);
        pos += n;
    }
    if (!alerts) return size;
    size_t kept = 0;
    for (pos = 0; pos < size;) {
        size_t n = packetSize(data + pos);
        if (isAlertPacket(data + pos, n)) {
            postAlert(alertRecord, data + pos, n);
        } else {
            std::memmove(data + kept, data + pos, n);
            kept += n;
        }
        pos += n;
    }
    return kept;
}

ReplyCollector::ReplyCollector(const BYTE* command, size_t length, LONG mode, BYTE* reply, size_t limit,
                               int alertRecord)
    : raw_(mode == MODE_RAW), reply_(reply), limit_(limit), alertRecord_(alertRecord) {
    // A device packet's reply echoes its first body bytes; anything else
    // (a command of another form) takes the first packet that is no alert.
    if (length >= 4 + kEcho && command[0] == devicepacket::kStart) {
        echo_.assign(command + 4, command + 4 + std::min(length - 4, kMaxEcho));
    }
}

bool ReplyCollector::answers(const BYTE* body, size_t size) const {
    return echo_.empty() || (size >= echo_.size() && std::equal(echo_.begin(), echo_.end(), body));
}

void ReplyCollector::copyOut(size_t at, const BYTE* bytes, size_t size) {
    if (at >= limit_) return;
    std::memcpy(reply_ + at, bytes, std::min(size, limit_ - at));
}

bool ReplyCollector::feed(const BYTE* data, size_t size) {
    if (done_) return true;
    if (raw_ && started_) {
        // After the start of a raw reply everything is its bytes but the
        // alerts that came as blocks of their own.
        std::vector<BYTE> block(data, data + size);
        size = takeAlerts(alertRecord_, block.data(), block.size());
        copyOut(taken_, block.data(), size);
        taken_ = std::min(limit_, taken_ + size);
        done_ = taken_ >= limit_;
        return done_;
    }
    pending_.insert(pending_.end(), data, data + size);
    size_t pos = 0;
    while (pos < pending_.size() && !done_) {
        const BYTE* p = pending_.data() + pos;
        size_t left = pending_.size() - pos;
        if (p[0] != devicepacket::kStart) {
            ++junk_;
            ++pos;
            continue;
        }
        if (raw_ && left >= 4 + std::max(kEcho, echo_.size()) && p[3] != devicepacket::kAlert &&
            answers(p + 4, left - 4)) {
            // The raw reply starts here: its bytes are taken as they come.
            started_ = true;
            copyOut(0, p, left);
            taken_ = std::min(limit_, left);
            done_ = taken_ >= limit_;
            pending_.clear();
            return done_;
        }
        if (left < 4) break;
        size_t n = packetSize(p);
        if (n < 4) {  // a count of 0: not even a class byte
            ++junk_;
            ++pos;
            continue;
        }
        if (n > left) break;  // the rest comes with the next read
        take(p, n);
        pos += n;
    }
    pending_.erase(pending_.begin(), pending_.begin() + long(std::min(pos, pending_.size())));
    return done_;
}

void ReplyCollector::keepHead(const BYTE* body, size_t size) {
    if (head_.size() < kMaxEcho) head_.insert(head_.end(), body, body + std::min(size, kMaxEcho - head_.size()));
}

void ReplyCollector::take(const BYTE* p, size_t n) {
    const BYTE* body = p + 4;
    size_t bodySize = n - 4;
    if (isAlertPacket(p, n)) {
        postAlert(alertRecord_, p, n);
        return;
    }
    if (raw_) {
        ++dropped_;
        return;
    }
    if (p[3] == devicepacket::kReplyPart) {
        // A part whose body cannot begin this command's reply is a stray one
        // (the rest of an earlier reply): it starts nothing, and a gathering
        // that began with such parts starts again at a part that echoes the
        // command.
        bool echoes = bodySize >= kEcho && answers(body, bodySize);
        bool strayHead = parts_ && head_.size() >= kEcho && !answers(head_.data(), head_.size());
        if ((!parts_ || strayHead) && bodySize >= kEcho && !echoes) {
            ++dropped_;
            if (strayHead) parts_ = false;
            return;
        }
        if (strayHead) {
            ++dropped_;
            parts_ = false;
            joined_ = 0;
        }
        if (!parts_) head_.clear();
        parts_ = true;
        keepHead(body, bodySize);
        copyOut(4 + joined_, body, bodySize);
        joined_ += bodySize;
        return;
    }
    if (parts_) {
        // The final packet of a reply in parts.
        keepHead(body, bodySize);
        copyOut(4 + joined_, body, bodySize);
        joined_ += bodySize;
        if (answers(head_.data(), head_.size())) {
            done_ = true;
            taken_ = std::min(limit_, joined_ + 4);
            header_ = true;
            return;
        }
        // The parts were stray: the final packet may still be this
        // command's whole reply on its own.
        ++dropped_;
        parts_ = false;
        joined_ = 0;
    }
    if (!answers(body, bodySize)) {
        ++dropped_;
        return;
    }
    copyOut(0, p, n);
    taken_ = std::min(limit_, n);
    done_ = true;
}

LONG ReplyCollector::finish(bool markReply) {
    if (dropped_ || junk_)
        DebugPrint("Portshare : %i packets and %i bytes that answer no command dropped\n", dropped_, junk_);
    if (!done_ && !started_) return 0;
    // The reply's header as the callers know it: bytes 1 to 3 carry the high
    // byte of the joined length, 0 and 'Q'.
    if ((header_ || (markReply && !raw_)) && limit_ >= 4) {
        reply_[0] = devicepacket::kStart;
        reply_[1] = BYTE((joined_ >> 8) & 0xFF);
        reply_[2] = 0;
        reply_[3] = devicepacket::kReply;
    }
    return LONG(taken_);
}

OwedDrain::OwedDrain(int index, int slot, int alertRecord, const ReplyCollector* own)
    : slot_(slot), alertRecord_(alertRecord) {
    OwedReply& o = guards().owed[index][slot];
    DWORD pid = get(o.pid);
    if (pid == 0) return;
    // An asker that still waits reads its reply itself.
    if (get(o.waiting) == 1 && ipc::processAlive(pid, get(o.started))) return;
    gone_ = true;
    length_ = std::min<size_t>(get(o.length), sizeof command_);
    std::memcpy(command_, o.command, length_);
    raw_ = get(o.raw);
    arrivedAt_ = get(o.arrivedAt);
    if (raw_ == 0) {
        // A packet reply that this command's own echo refuses is dropped as
        // any reply to another command is.
        if (own && !own->answers(command_ + 4, length_ > 4 ? length_ - 4 : 0)) return;
        packet_ = std::make_unique<ReplyCollector>(command_, length_, MODE_PACKET, nullptr, 0, alertRecord_);
    }
    pending_ = true;
    DebugPrint("Portshare : the reply owed to an asker that is gone is dropped when it comes\n");
}

size_t OwedDrain::take(BYTE* data, size_t size, DWORD at) {
    if (!pending_ || size == 0) return size;
    if (at != kNotCounted && !started_) {
        // Through the host's reader the owed reply is the first data read
        // after its command; what of it was read before this block was
        // dropped with the blocks nobody took.
        DWORD gone = at - arrivedAt_;
        if (int32_t(gone) < 0) return size;  // older than the owed command: not its reply
        if (gone > 0 && (packet_ || gone >= raw_)) {
            pending_ = false;
            settled_ = true;
            return size;
        }
        if (!packet_) raw_ -= gone;
    }
    started_ = true;
    if (!packet_) {
        took_ = true;
        // The read that completes a scanner answer goes whole: what it holds
        // past the answer is that answer's over-long tail.
        taken_.insert(taken_.end(), data, data + size);
        if (size < raw_) {
            raw_ -= DWORD(size);
            return 0;
        }
        raw_ = 0;
        pending_ = false;
        settled_ = true;
        return 0;
    }
    taken_.insert(taken_.end(), data, data + size);
    if (!packet_->feed(data, size)) return 0;
    took_ = true;
    pending_ = false;
    settled_ = true;
    const std::vector<BYTE>& rest = packet_->rest();
    size_t left = std::min(rest.size(), size);
    taken_.resize(taken_.size() - left);
    std::memmove(data, rest.data(), left);
    return left;
}

OwedReplies::OwedReplies(int index, int alertRecord, const ReplyCollector* own) : index_(index) {
    OwedReply* notes = guards().owed[index];
    std::vector<std::pair<DWORD, int>> order;
    for (int slot = 0; slot < kOwedSlots; ++slot)
        if (get(notes[slot].pid) != 0) order.push_back({get(notes[slot].order), slot});
    // Oldest first, by the distance from the newest count (the count wraps).
    DWORD newest = get(guards().owedOrder[index]);
    std::sort(order.begin(), order.end(),
              [newest](const auto& a, const auto& b) { return newest - a.first > newest - b.first; });
    for (const auto& [ignored, slot] : order) {
        OwedDrain d(index, slot, alertRecord, own);
        if (d.gone()) drains_.push_back(std::move(d));
    }
}

void OwedReplies::note(const BYTE* command, size_t length, DWORD raw) {
    if (!validIndex(index_)) return;
    OwedReply* notes = guards().owed[index_];
    // A free slot (bringInStep made one); else, should another process have
    // taken it meanwhile, the oldest note gives way.
    DWORD newest = get(guards().owedOrder[index_]);
    int slot = 0;
    for (int i = 0; i < kOwedSlots; ++i) {
        if (get(notes[i].pid) == 0) {
            slot = i;
            break;
        }
        if (newest - get(notes[i].order) > newest - get(notes[slot].order)) slot = i;
    }
    for (OwedDrain& d : drains_)
        if (d.slot() == slot) d = OwedDrain();
    OwedReply& o = notes[slot];
    put(o.pid, 0);
    size_t n = std::min(length, sizeof o.command);
    std::memcpy(o.command, command, n);
    put(o.length, DWORD(n));
    put(o.raw, raw);
    put(o.waiting, 1);
    put(o.arrivedAt, get(guards().arrived[index_]));
    put(o.started, ipc::selfStartTime());
    put(o.order, std::atomic_ref<DWORD>(guards().owedOrder[index_]).fetch_add(1) + 1);
    put(o.pid, GetCurrentProcessId());
    own_ = slot;
}

size_t OwedReplies::take(BYTE* data, size_t size, DWORD at) {
    if (at != OwedDrain::kNotCounted) {
        counted_ = true;
        lastEnd_ = at + DWORD(size);
    }
    for (OwedDrain& d : drains_) {
        if (size == 0) break;
        if (!d.pending()) continue;
        // Only the oldest owed reply can tell from the count whether its
        // reply was dropped before; the later ones follow it.
        size_t left = d.take(data, size, located_ ? OwedDrain::kNotCounted : at);
        // A drain still pending took all of the block, or none of it (a
        // block older than the owed commands).
        if (left < size || !d.pending()) located_ = true;
        if (d.pending()) return left;
        size = left;
    }
    return size;
}

const std::vector<BYTE>& OwedReplies::ownCandidate() const {
    static const std::vector<BYTE> none;
    for (auto d = drains_.rbegin(); d != drains_.rend(); ++d)
        if (d->took()) return d->taken();
    return none;
}

void OwedReplies::settle(bool wrote, bool gotReply) {
    if (!validIndex(index_)) return;
    OwedReply* notes = guards().owed[index_];
    auto mine = [&](int slot) { return slot >= 0 && get(notes[slot].pid) == GetCurrentProcessId(); };
    auto clear = [&](int slot) { put(notes[slot].pid, 0); };
    if (!wrote) {
        // Nothing went to the device whole: nothing more is owed.
        if (mine(own_)) clear(own_);
        return;
    }
    if (gotReply) {
        // Replies come in the order of their commands: every reply owed
        // before this one came, or never will.
        for (const OwedDrain& d : drains_)
            if (d.slot() >= 0) clear(d.slot());
        if (mine(own_)) clear(own_);
        return;
    }
    // The notes up to the last owed reply that was taken are past, for the
    // same reason; a scanner answer taken in part owes only its rest.
    size_t last = 0;
    for (size_t i = 0; i < drains_.size(); ++i)
        if (drains_[i].settled()) last = i + 1;
    for (size_t i = 0; i < drains_.size(); ++i) {
        int slot = drains_[i].slot();
        if (slot < 0) continue;
        if (i < last) {
            clear(slot);
            continue;
        }
        if (drains_[i].took() && drains_[i].rawLeft()) put(notes[slot].raw, drains_[i].rawLeft());
    }
    if (!mine(own_)) return;
    OwedReply& o = notes[own_];
    // Through the host's reader this reply can start only after what this
    // transaction read.
    if (counted_) {
        for (size_t i = last; i < drains_.size(); ++i) {
            int slot = drains_[i].slot();
            if (slot >= 0 && int32_t(lastEnd_ - get(notes[slot].arrivedAt)) > 0) put(notes[slot].arrivedAt, lastEnd_);
        }
        if (int32_t(lastEnd_ - get(o.arrivedAt)) > 0) put(o.arrivedAt, lastEnd_);
    }
    put(o.waiting, 0);
}

}  // namespace portshare
