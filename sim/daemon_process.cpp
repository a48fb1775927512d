/*
 * Spawns the k3820-sim daemon with --exit-with-parent, waits for its socket to appear, and on
 * destruction stops it with a "quit" control line (or SIGTERM) and reaps it. pid_ stays -1 when
 * the spawn fails or the child exits during start-up, so running() is then false and the
 * destructor does nothing. Control lines go through devices::simControl to whichever daemon
 * listens on the machine's socket.
 */
#include "sim/daemon_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/devices/simwire.h"

extern char** environ;

namespace sim {

// K3820_BIN_PATH wins. Otherwise the program is looked for next to /proc/self/exe, and in the
// current directory when that link cannot be read.
std::string programPath(const std::string& name) {
    if (const char* bin = std::getenv("K3820_BIN_PATH")) return std::string(bin) + "/" + name;
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ((ec ? std::filesystem::path(".") : self.parent_path()) / name).string();
}

DaemonProcess::DaemonProcess() {
    std::string program = programPath("k3820-sim");
    std::string withParent = "--exit-with-parent";
    char* argv[] = {program.data(), withParent.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        pid_ = -1;
        return;
    }
    // Start-up only: the daemon renames its socket into place once it listens.
    for (int i = 0; i < 1000 && !std::filesystem::exists(devices::wire::socketPath()); ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

DaemonProcess::~DaemonProcess() {
    if (pid_ <= 0) return;
    // Falls back to SIGTERM when the daemon does not answer "ok" to quit, so waitpid does not hang
    // on a daemon that ignores the control line.
    if (devices::simControl("quit") != "ok") kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

bool DaemonProcess::running() const {
    return pid_ > 0 && std::filesystem::exists(devices::wire::socketPath());
}

std::string DaemonProcess::control(const std::string& line) const { return devices::simControl(line); }

}  // namespace sim
