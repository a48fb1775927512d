// Datagrams between processes: every process that takes part in messaging
// listens on one Unix datagram socket, <root>/run/p<pid>.sock (an abstract
// name derived from the root when that path is too long for a socket
// address), and a receiver thread hands what arrives to the queues.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/hostfile.h"
#include "platform/base/machine.h"
#include "platform/ipc/liveness.h"
#include "platform/window/internal.h"

namespace window::detail {

namespace {

struct Transport {
    std::mutex m;
    int fd = -1;
    std::string root;
};

Transport& transport() {
    static auto* t = new Transport;
    return *t;
}

socklen_t addressFor(const std::string& root, DWORD pid, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string socket = std::string("p").append(std::to_string(pid)).append(".sock");
    std::string path = (std::filesystem::path(root) / "run" / socket).string();
    if (path.size() < sizeof addr.sun_path) {
        std::memcpy(addr.sun_path, path.data(), path.size());
        return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    }
    std::string name = "k3820-" + std::to_string(std::hash<std::string>{}(root)) + "-" + std::to_string(pid);
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// Removes the sockets under run/ of processes that ended without removing
// their own (killed, or ended without running their exit steps).
void removeDeadSockets(const std::string& root) {
    for (const std::filesystem::path& item : hostfile::entries(std::filesystem::path(root) / "run")) {
        const std::string name = item.filename().string();
        if (name.size() < 7 || name[0] != 'p' || name.compare(name.size() - 5, 5, ".sock") != 0) continue;
        const std::string digits = name.substr(1, name.size() - 6);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 10) continue;
        DWORD pid = DWORD(std::stoull(digits));
        std::error_code ec;
        if (pid != GetCurrentProcessId() && !ipc::processAlive(pid, 0)) std::filesystem::remove(item, ec);
    }
}

// The socket file this process bound last, removed when it exits.
void removeOwnSocket() {
    Transport& t = transport();
    std::lock_guard<std::mutex> hold(t.m);
    if (t.fd < 0 || t.root.empty()) return;
    sockaddr_un addr;
    addressFor(t.root, GetCurrentProcessId(), addr);
    if (addr.sun_path[0]) ::unlink(addr.sun_path);
}

void receiverLoop(int fd) {
    std::vector<BYTE> buffer(sizeof(WireHeader) + kMaxPayload);
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(transport().m);
            if (transport().fd != fd) break;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < static_cast<ssize_t>(sizeof(WireHeader))) continue;
        WireHeader h;
        std::memcpy(&h, buffer.data(), sizeof h);
        size_t rest = static_cast<size_t>(n) - sizeof h;
        if (h.payloadSize != rest) continue;  // a damaged or foreign datagram
        std::vector<BYTE> payload(buffer.begin() + sizeof h, buffer.begin() + n);
        onDatagram(h, std::move(payload));
    }
    ::close(fd);
}

}  // namespace

void transportStart() {
    Transport& t = transport();
    std::string root = machine::root().string();
    std::lock_guard<std::mutex> hold(t.m);
    if (t.fd >= 0 && t.root == root) return;
    machine::rootFolder("run");
    removeDeadSockets(root);
    static const bool removedAtExit = std::atexit(removeOwnSocket) == 0;
    (void)removedAtExit;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un addr;
    if (t.fd >= 0) {
        // The socket of the machine before is no longer this process's.
        addressFor(t.root, GetCurrentProcessId(), addr);
        if (addr.sun_path[0]) ::unlink(addr.sun_path);
    }
    socklen_t len = addressFor(root, GetCurrentProcessId(), addr);
    if (addr.sun_path[0]) ::unlink(addr.sun_path);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        ::close(fd);
        return;
    }
    int sndbuf = static_cast<int>(sizeof(WireHeader) + kMaxPayload + 4096);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    int rcvbuf = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // A receiver of an earlier root sees that its socket is no longer current and ends.
    t.fd = fd;
    t.root = root;
    std::thread(receiverLoop, fd).detach();
}

bool transportSend(DWORD pid, const WireHeader& h, const void* payload, size_t size) {
    if (size > kMaxPayload) return false;
    transportStart();
    Transport& t = transport();
    int fd;
    std::string root;
    {
        std::lock_guard<std::mutex> hold(t.m);
        fd = t.fd;
        root = t.root;
    }
    if (fd < 0) return false;
    std::vector<BYTE> buffer(sizeof h + size);
    std::memcpy(buffer.data(), &h, sizeof h);
    if (size) std::memcpy(buffer.data() + sizeof h, payload, size);
    sockaddr_un addr;
    socklen_t len = addressFor(root, pid, addr);
    for (;;) {
        ssize_t n = ::sendto(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&addr), len);
        if (n == static_cast<ssize_t>(buffer.size())) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

}  // namespace window::detail
