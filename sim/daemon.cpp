// k3820-sim: the simulated K3820 as a daemon of one machine (K3820_ROOT),
// for tests across processes. It listens on "run/k3820-sim.sock" under the
// machine root; each connection is one open device handle (or one
// one-shot query or control line). Ends on SIGTERM/SIGINT or "quit".
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/byteorder.h"
#include "platform/base/machine.h"
#include "platform/devices/simwire.h"
#include "sim/control.h"
#include "sim/inprocess.h"
#include "sim/link_publisher.h"

namespace {

// Set only by onSignal; the main loop tests it on each pass, and a poll cut short by a signal
// returns EINTR, which sends the loop straight back to this test.
volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

// Binds a SOCK_SEQPACKET listener at path + ".new" and renames it onto path, returning the
// descriptor, or -1 on any failure (including a name too long for sun_path). Seqpacket keeps
// message boundaries, so each recv in the main loop yields exactly one request.
int listenAt(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string tmp = path + ".new";
    // The ".new" name plus its terminating zero must fit into sun_path.
    if (tmp.size() >= sizeof(addr.sun_path)) return -1;
    std::memcpy(addr.sun_path, tmp.c_str(), tmp.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    ::unlink(tmp.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
    }
    // Appear under the real name only once connections are accepted.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Per-connection state, keyed by the accepted descriptor in main's map and erased with the
// connection, which also destroys its channel.
struct Client {
    std::unique_ptr<devices::DeviceChannel> channel;
    // The first pieces of a write longer than one message ('M'); the final
    // 'W' hands the whole write to the device at once.
    std::vector<uint8_t> gathered;
    // Set when 'M' pieces would pass kMaxWrite; the next 'W' then fails with
    // ERROR_INVALID_PARAMETER and resets both this flag and gathered.
    bool tooLong = false;
    // A read that waits for a transfer: answered once one comes or at the deadline.
    bool waiting = false;
    // Byte limit of the parked read, reused for each retry in main's loop.
    size_t waitMax = 0;
    std::chrono::steady_clock::time_point deadline{};
};


using Bytes = std::vector<uint8_t>;

// Answer layout: 'r', the status byte, a 4-byte error, then the data. This 6-byte head is why the
// 'R' case caps max at kMaxMessage - 6.
Bytes readAnswer(const devices::ReadOutcome& r) {
    Bytes a{'r', uint8_t(r.status)};
    appendU32(a, r.error);
    a.insert(a.end(), r.bytes.begin(), r.bytes.end());
    return a;
}

// Handles one request m, whose first byte is the opcode (m is never empty because recv returned at
// least one byte), and returns the answer. An empty return means nothing is sent now: an 'M'
// piece, or a read parked as waiting. quit is passed on to runControl.
Bytes serve(sim::K3820Sim& sim, sim::SimBackend& backend, Client& c, const Bytes& m, bool* quit) {
    Bytes a;
    switch (m[0]) {
    case 'O': {
        a = {'o'};
        // 'O' layout: the kind, lpt and pipe bytes, then the interface path. Anything shorter gets
        // ERROR_INVALID_PARAMETER.
        if (m.size() < 4) {
            appendU32(a, ERROR_INVALID_PARAMETER);
            break;
        }
        devices::DevicePath p;
        p.kind = devices::PortKind(m[1]);
        p.lpt = m[2];
        p.pipe = devices::Pipe(m[3]);
        p.interfacePath.assign(m.begin() + 4, m.end());
        DWORD error = 0;
        // Replaces any earlier channel of this connection. A failed open leaves it null, so later
        // requests on the connection get ERROR_INVALID_HANDLE.
        c.channel = backend.open(p, &error);
        // If the backend fails without setting an error, ERROR_FILE_NOT_FOUND is sent, so a failed
        // open never reports 0.
        appendU32(a, c.channel ? 0 : (error ? error : ERROR_FILE_NOT_FOUND));
        break;
    }
    case 'M':
        // The total counts payload only, without opcode bytes. Once the limit is passed, further
        // pieces are dropped, but the flag holds until 'W'.
        if (c.gathered.size() + m.size() - 1 > devices::wire::kMaxWrite)
            c.tooLong = true;
        else
            c.gathered.insert(c.gathered.end(), m.begin() + 1, m.end());
        return {};
    case 'W': {
        a = {'w'};
        devices::WriteOutcome w;
        if (c.tooLong) {
            w.status = devices::WriteOutcome::Failed;
            w.error = ERROR_INVALID_PARAMETER;
        } else if (c.channel && !c.gathered.empty()) {
            c.gathered.insert(c.gathered.end(), m.begin() + 1, m.end());
            w = c.channel->write(c.gathered.data(), c.gathered.size());
        } else if (c.channel) {
            w = c.channel->write(m.data() + 1, m.size() - 1);
        } else {
            w.status = devices::WriteOutcome::Failed;
            w.error = ERROR_INVALID_HANDLE;
        }
        // Runs after every 'W', failed ones included, so the next multi-piece write starts empty;
        // shrink_to_fit releases a large buffer.
        c.gathered.clear();
        c.gathered.shrink_to_fit();
        c.tooLong = false;
        a.push_back(uint8_t(w.status));
        appendU32(a, w.error);
        break;
    }
    case 'R': {
        devices::ReadOutcome r;
        if (c.channel) {
            // Request layout: u32 max at byte 1 and u32 wait in milliseconds at byte 5. max is
            // capped so the 6-byte head and the data fit in one message.
            size_t max = std::min<size_t>(byteView(m).u32(1), devices::wire::kMaxMessage - 6);
            r = c.channel->tryRead(max);
            uint32_t wait = byteView(m).u32(5);
            // Only an Empty outcome with a nonzero wait is parked. Data, a failure, or wait 0 are
            // answered at once; a parked read is answered from main's loop.
            if (r.status == devices::ReadOutcome::Empty && wait > 0) {
                c.waiting = true;
                c.waitMax = max;
                c.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
                return {};
            }
        } else {
            r.status = devices::ReadOutcome::Failed;
            r.error = ERROR_INVALID_HANDLE;
        }
        return readAnswer(r);
    }
    case 'I': {
        a = {'i'};
        std::string id;
        // The error code comes first; the id bytes follow only on success.
        DWORD err = c.channel ? c.channel->deviceId(&id) : ERROR_INVALID_HANDLE;
        appendU32(a, err);
        if (!err) a.insert(a.end(), id.begin(), id.end());
        break;
    }
    case 'L': {
        a = {'l'};
        if (m.size() >= 2) {
            // One interface path per line, each ending in '\n'. A bare 'L' gets a bare 'l'.
            for (const auto& p : backend.interfaces(devices::PortKind(m[1]))) {
                a.insert(a.end(), p.begin(), p.end());
                a.push_back('\n');
            }
        }
        break;
    }
    case 'C': {
        a = {'c'};
        std::string answer = sim::runControl(sim, std::string(m.begin() + 1, m.end()), quit);
        // Truncated so that 'c' plus the answer fits in one message.
        if (answer.size() > devices::wire::kMaxMessage - 1) answer.resize(devices::wire::kMaxMessage - 1);
        a.insert(a.end(), answer.begin(), answer.end());
        break;
    }
    default: a = {'?'};
    }
    return a;
}

// Hands each line to the running daemon of the machine and prints its
// answer: 0 when every line was answered without an error.
int control(int count, char** lines) {
    int status = 0;
    for (int i = 0; i < count; ++i) {
        const std::string answer = devices::simControl(lines[i]);
        // An empty answer means no daemon was reached. The function stops at that line, and later
        // lines are not sent.
        if (answer.empty()) {
            std::fprintf(stderr, "k3820-sim: no simulated K3820 runs on the machine root %s (start k3820-sim first)\n",
                         machine::root().c_str());
            return 1;
        }
        std::printf("%s: %s\n", lines[i], answer.c_str());
        // An answer starting with "error" marks failure, but the remaining lines still run.
        if (answer.rfind("error", 0) == 0) status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    bool withParent = false;
    // Arguments are scanned left to right. --help and --control end the scan at once, and
    // --control takes every later argument as a line, so "--exit-with-parent --control x" only
    // sends x.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("usage: k3820-sim [--exit-with-parent]\n"
                        "         serves the simulated K3820 of the machine named by K3820_ROOT\n"
                        "       k3820-sim --control LINE...\n"
                        "         hands each line to the running one (sim/control.h lists them), e.g.\n"
                        "         \"feeder 1\" puts a sheet in its document feeder\n");
            return 0;
        }
        if (arg == "--control") return control(argc - i - 1, argv + i + 1);
        if (arg == "--exit-with-parent") withParent = true;
    }
    // A test that dies must not leave its device running.
    pid_t parent = getppid();
    if (withParent) prctl(PR_SET_PDEATHSIG, SIGTERM);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // A client that closes before its answer is sent must not end the daemon.
    signal(SIGPIPE, SIG_IGN);

    // The backend and publisher keep references to sim. clients, declared later, is destroyed
    // first, so no channel outlives sim.
    sim::K3820Sim sim;
    sim::SimBackend backend(sim);
    sim::LinkPublisher publisher(sim);

    std::string path = devices::wire::socketPath().string();
    // Failure here ends the process before any client is served.
    int listener = listenAt(path);
    if (listener < 0) {
        std::fprintf(stderr, "k3820-sim: cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    std::map<int, Client> clients;
    // One receive buffer of kMaxMessage bytes. A longer seqpacket message is cut to this size by
    // recv.
    Bytes buffer(devices::wire::kMaxMessage);
    bool quit = false;
    // Stops on a signal, on a quit control line, or when the parent has changed (only with
    // --exit-with-parent).
    while (!g_stop && !quit && !(withParent && getppid() != parent)) {
        // Rebuilt on each pass because clients change. Entry 0 is the listener, so entries from 1
        // on follow the map's order at build time.
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        for (auto& [fd, c] : clients) fds.push_back({fd, POLLIN, 0});
        bool anyWaiting = false;
        for (auto& [fd, c] : clients) anyWaiting = anyWaiting || c.waiting;
        // Waiting reads are looked at again every millisecond (answers that
        // a slow device makes readable later come on the clock, not a message).
        int n = ::poll(fds.data(), fds.size(), anyWaiting ? 1 : 200);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // A newly accepted client is polled from the next pass on.
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) clients.emplace(fd, Client{});
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            int fd = fds[i].fd;
            ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
            // 0 is an orderly close and a negative value is an error; either way the connection
            // and its channel are dropped.
            if (got <= 0) {
                ::close(fd);
                clients.erase(fd);
                continue;
            }
            Bytes m(buffer.begin(), buffer.begin() + got);
            // A quit set here ends the loop only after this pass has served the other ready
            // clients and parked reads.
            Bytes a = serve(sim, backend, clients[fd], m, &quit);
            if (!a.empty()) ::send(fd, a.data(), a.size(), MSG_NOSIGNAL);
        }
        // One timestamp serves every parked read of this pass.
        auto now = std::chrono::steady_clock::now();
        for (auto& [fd, c] : clients) {
            if (!c.waiting || !c.channel) continue;
            devices::ReadOutcome r = c.channel->tryRead(c.waitMax);
            // A parked read is answered as soon as tryRead has data, or at the deadline with the
            // last Empty outcome. For example, with wait 50 and an answer queued after 20 ms, the
            // reply leaves about 20 ms in, on the 1 ms poll tick.
            if (r.status == devices::ReadOutcome::Empty && now < c.deadline) continue;
            c.waiting = false;
            Bytes a = readAnswer(r);
            ::send(fd, a.data(), a.size(), MSG_NOSIGNAL);
        }
    }
    // Removing the socket file lets callers that check for it see that no daemon is running.
    for (auto& [fd, c] : clients) ::close(fd);
    ::close(listener);
    ::unlink(path.c_str());
    return 0;
}
