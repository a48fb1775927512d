// Replies and alerts in what is read from the port. A reply is taken only
// when it answers the command that was written (its first body bytes echo
// the command's code and, where it has one, its sub byte), so a reply left
// over from an earlier command, junk before the answer or an alert never
// stands in for it; alert packets found in any read go to the alert
// windows; a reply longer than one read is consumed whole, so its tail
// never reaches the next command. The reply owed to an asker that is gone
// is noted in the shared guards and dropped when it comes.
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
        } else {
            ++dropped_;
            parts_ = false;
            joined_ = 0;
        }
        return;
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

OwedDrain::OwedDrain(int index, int alertRecord, const ReplyCollector* own) : alertRecord_(alertRecord) {
    OwedReply& o = guards().owed[index];
    DWORD pid = get(o.pid);
    if (pid == 0) return;
    // An asker that still waits reads its reply itself.
    bool alive = ipc::processAlive(pid, get(o.started));
    if (get(o.waiting) == 1 && alive) return;
    gaveUp_ = alive;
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
            return size;
        }
        if (!packet_) raw_ -= gone;
    }
    started_ = true;
    took_ = true;
    if (!packet_) {
        // The read that completes a scanner answer goes whole: what it holds
        // past the answer is that answer's over-long tail.
        if (size < raw_) {
            raw_ -= DWORD(size);
            return 0;
        }
        raw_ = 0;
        pending_ = false;
        return 0;
    }
    if (gaveUp_) candidate_.insert(candidate_.end(), data, data + size);
    if (!packet_->feed(data, size)) return 0;
    pending_ = false;
    const std::vector<BYTE>& rest = packet_->rest();
    size_t left = std::min(rest.size(), size);
    if (gaveUp_) candidate_.resize(candidate_.size() - left);
    std::memcpy(data, rest.data(), left);
    return left;
}

void noteReply(int index, const BYTE* command, size_t length, DWORD raw) {
    OwedReply& o = guards().owed[index];
    put(o.pid, 0);
    size_t n = std::min(length, sizeof o.command);
    std::memcpy(o.command, command, n);
    put(o.length, DWORD(n));
    put(o.raw, raw);
    put(o.waiting, 1);
    put(o.arrivedAt, get(guards().arrived[index]));
    put(o.started, ipc::selfStartTime());
    put(o.pid, GetCurrentProcessId());
}

void settleReply(int index, bool gotReply, const OwedDrain& owed, bool direct) {
    OwedReply& o = guards().owed[index];
    if (get(o.pid) != GetCurrentProcessId()) return;
    if (gotReply || owed.took() || direct)
        put(o.pid, 0);
    else
        put(o.waiting, 0);
}

}  // namespace portshare
