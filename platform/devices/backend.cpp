/*
 * Carries device transfers to a simulator daemon over a Unix sequenced-packet socket, one request
 * and one answer per packet. Each request starts with a letter ('O', 'W', 'M', 'R', 'I', 'L',
 * 'C'), and its answer starts with the same letter in lower case. SocketBackend opens each channel
 * on its own connection by sending 'O' and hands the open socket to a SocketChannel, whose ask
 * pairs every request with the next answer. Listings and control lines use roundTrip instead,
 * which connects, exchanges once and closes. currentBackend prefers a backend attached in process
 * and falls back to the socket only while its path exists.
 */
#include "platform/devices/backend.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/base/byteorder.h"
#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/devices/deviceio.h"
#include "platform/devices/simwire.h"

namespace devices {

// Polls tryRead until it gives data or fails, or until timeoutMs has passed on the tick clock. The
// unsigned subtraction keeps the elapsed time right across a tick wrap. A zero timeout makes
// exactly one attempt.
ReadOutcome DeviceChannel::waitRead(size_t max, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        ReadOutcome r = tryRead(max);
        if (r.status != ReadOutcome::Empty) return r;
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return r;
        // The remaining time is at least 1 ms here, so this always sleeps 1 ms between attempts.
        Sleep(std::min<DWORD>(1, timeoutMs - elapsed));
    }
}

namespace wire {

std::filesystem::path socketPath() { return machine::rootFolder("run") / "k3820-sim.sock"; }

// Uses the device read limit, but never less than one second; a limit of 200 ms still waits 1000
// ms for an answer.
unsigned answerWaitMs() { return std::max<unsigned>(readLimit(), 1000); }

namespace {

int connectDaemon() {
    std::string path = socketPath().string();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path that would not fit in sun_path with its terminator is refused rather than truncated.
    if (path.size() >= sizeof(addr.sun_path)) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // Sequenced packets keep each request and answer whole, so one recv takes exactly one message.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const uint8_t* data, size_t size) {
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE. Only EINTR is
        // retried, and anything short of the full packet counts as failure.
        n = ::send(fd, data, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n == ssize_t(size);
}

// One answer, waited for at most waitMs; empty when none came in time.
std::vector<uint8_t> receive(int fd, unsigned waitMs) {
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, int(waitMs));
    } while (ready < 0 && errno == EINTR);
    // A time-out (0) and a poll error both give the empty answer, which every caller reads as no
    // answer.
    if (ready <= 0) return {};
    // The message's own length first, so no buffer of the largest size is
    // made (and cleared) for every small answer.
    ssize_t n;
    do {
        // A peek with MSG_TRUNC reports the full length of the waiting packet without taking it.
        // Zero (an empty packet or a closed peer) also gives no answer.
        n = ::recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return {};
    // The buffer is capped at kMaxMessage; the rest of a longer packet is discarded by the receive
    // below.
    std::vector<uint8_t> answer(std::min<size_t>(size_t(n), kMaxMessage));
    do {
        n = ::recv(fd, answer.data(), answer.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return {};
    answer.resize(size_t(n));
    return answer;
}

std::vector<uint8_t> exchange(int fd, const std::vector<uint8_t>& request, unsigned waitMs) {
    if (!sendAll(fd, request.data(), request.size())) return {};
    return receive(fd, waitMs);
}

}  // namespace

// Opens one connection for a request that belongs to no open channel. The result is empty when the
// daemon cannot be reached or does not answer in time.
std::vector<uint8_t> roundTrip(const std::vector<uint8_t>& request) {
    int fd = connectDaemon();
    if (fd < 0) return {};
    auto answer = exchange(fd, request, answerWaitMs());
    ::close(fd);
    return answer;
}

namespace {

constexpr DWORD kLinkLost = ERROR_DEVICE_NOT_CONNECTED;

// One open device handle. A request whose answer does not come in time (or
// a broken connection) breaks the channel: every later request fails with
// the link lost, and no answer is ever paired with the wrong request.
class SocketChannel : public DeviceChannel {
public:
    // waitMs_ is taken once, at open, so a later change of the read limit does not change this
    // channel's answer wait.
    explicit SocketChannel(int fd) : fd_(fd), waitMs_(answerWaitMs()) {}
    ~SocketChannel() override { ::close(fd_); }
    WriteOutcome write(const uint8_t* data, size_t size) override {
        WriteOutcome w;
        w.status = WriteOutcome::Failed;
        w.error = kLinkLost;
        if (size > kMaxWrite) {
            w.error = ERROR_INVALID_PARAMETER;
            return w;
        }
        // All but the last piece go ahead without an answer.
        size_t at = 0;
        std::vector<uint8_t> piece;
        // Data beyond the last piece goes out as unanswered 'M' packets. The strict test leaves 1
        // to kMaxPiece bytes (none for size 0) for the answered 'W'. If kMaxPiece were 4, 10 bytes
        // would go as M(4), M(4), W(2).
        while (size - at > kMaxPiece) {
            piece.assign(1, 'M');
            piece.insert(piece.end(), data + at, data + at + kMaxPiece);
            // A channel that is already broken, or a failed send, marks the channel broken and
            // reports the lost link.
            if (broken_ || !sendAll(fd_, piece.data(), piece.size())) return fail(w);
            at += kMaxPiece;
        }
        std::vector<uint8_t> req{'W'};
        req.insert(req.end(), data + at, data + size);
        auto a = ask(req);
        // The answer is 'w', a status byte, then a 32-bit error at offset 2. A short or mismatched
        // answer keeps the lost-link failure.
        if (a.size() < 6 || a[0] != 'w') return w;
        w.status = WriteOutcome::Status(a[1]);
        w.error = byteView(a).u32(2);
        return w;
    }
    // One round trip with the daemon told not to wait, instead of the base class's polling loop.
    ReadOutcome tryRead(size_t max) override { return waitRead(max, 0); }
    // The daemon itself waits for the transfer: no round trip per poll.
    ReadOutcome waitRead(size_t max, DWORD timeoutMs) override {
        std::vector<uint8_t> req{'R'};
        // Asks for at most one piece. The device wait travels with the request, and ask adds it to
        // the answer wait so the socket does not give up while the daemon is still waiting.
        appendU32(req, uint32_t(std::min<size_t>(max, kMaxPiece)));
        appendU32(req, timeoutMs);
        auto a = ask(req, timeoutMs);
        ReadOutcome r;
        if (a.size() < 6 || a[0] != 'r') {
            r.status = ReadOutcome::Failed;
            r.error = kLinkLost;
            return r;
        }
        r.status = ReadOutcome::Status(a[1]);
        r.error = byteView(a).u32(2);
        r.bytes.assign(a.begin() + 6, a.end());
        // Never hands back more than max, whatever the daemon sent.
        if (r.bytes.size() > max) r.bytes.resize(max);
        return r;
    }
    DWORD deviceId(std::string* id) override {
        auto a = ask({'I'});
        // The answer is 'i' and a 32-bit error at offset 1, followed by the ID text only when the
        // error is zero.
        if (a.size() < 5 || a[0] != 'i') return kLinkLost;
        DWORD err = byteView(a).u32(1);
        if (!err && id) id->assign(a.begin() + 5, a.end());
        return err;
    }

private:
    // A broken channel answers nothing without touching the socket, so a late answer to an
    // abandoned request is never taken for the answer to a new one. The wait is the channel wait
    // plus the device wait, capped to fit poll's int; for example, 1000 + 5000 gives 6000 ms.
    std::vector<uint8_t> ask(const std::vector<uint8_t>& request, DWORD deviceWaitMs = 0) {
        if (broken_) return {};
        auto a = exchange(fd_, request, unsigned(std::min<uint64_t>(uint64_t(waitMs_) + deviceWaitMs, 0x7FFFFFFF)));
        if (a.empty()) broken_ = true;
        return a;
    }
    WriteOutcome fail(WriteOutcome w) {
        broken_ = true;
        return w;
    }

    int fd_;
    unsigned waitMs_;
    bool broken_ = false;
};

class SocketBackend : public DeviceBackend {
public:
    std::vector<std::string> interfaces(PortKind kind) override {
        auto a = roundTrip({'L', uint8_t(kind)});
        std::vector<std::string> out;
        // The answer is 'l' followed by newline-separated paths. Empty lines are skipped and the
        // last line need not end in a newline, so "l" "a\n\nb" gives a and b.
        if (a.empty() || a[0] != 'l') return out;
        std::string all(a.begin() + 1, a.end());
        size_t start = 0;
        while (start < all.size()) {
            size_t nl = all.find('\n', start);
            if (nl == std::string::npos) nl = all.size();
            if (nl > start) out.push_back(all.substr(start, nl - start));
            start = nl + 1;
        }
        return out;
    }
    std::unique_ptr<DeviceChannel> open(const DevicePath& path, DWORD* error) override {
        int fd = connectDaemon();
        if (fd < 0) {
            *error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        // The request is 'O', then kind, port number and pipe as one byte each, then the interface
        // path.
        std::vector<uint8_t> req{'O', uint8_t(path.kind), uint8_t(path.lpt), uint8_t(path.pipe)};
        req.insert(req.end(), path.interfacePath.begin(), path.interfacePath.end());
        auto a = exchange(fd, req, answerWaitMs());
        // Anything but a well-formed 'o' answer counts as no such device.
        DWORD err = (a.size() >= 5 && a[0] == 'o') ? byteView(a).u32(1) : ERROR_FILE_NOT_FOUND;
        if (err) {
            ::close(fd);
            *error = err;
            return nullptr;
        }
        // The connection becomes the channel's own and is closed by its destructor.
        return std::make_unique<SocketChannel>(fd);
    }
};

}  // namespace
}  // namespace wire

namespace {
std::mutex g_backendLock;
std::shared_ptr<DeviceBackend> g_attached;
}  // namespace

void attachBackend(std::shared_ptr<DeviceBackend> backend) {
    std::lock_guard<std::mutex> hold(g_backendLock);
    g_attached = std::move(backend);
}

void detachBackend() { attachBackend(nullptr); }

// When no backend is attached, every call makes a new socket backend as long as the socket path
// exists. The path existing does not prove that a daemon answers; if none does, opens fail with
// ERROR_FILE_NOT_FOUND.
std::shared_ptr<DeviceBackend> currentBackend() {
    {
        std::lock_guard<std::mutex> hold(g_backendLock);
        if (g_attached) return g_attached;
    }
    std::error_code ec;
    if (!std::filesystem::exists(wire::socketPath(), ec)) return nullptr;
    return std::make_shared<wire::SocketBackend>();
}

std::string simControl(const std::string& line) {
    std::vector<uint8_t> req(1 + line.size());
    req[0] = 'C';
    std::copy(line.begin(), line.end(), req.begin() + 1);
    auto a = wire::roundTrip(req);
    // A failed exchange and an empty answer text both return "", so callers cannot tell them
    // apart.
    if (a.empty() || a[0] != 'c') return "";
    return std::string(a.begin() + 1, a.end());
}

}  // namespace devices
