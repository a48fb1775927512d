// Starts the machine's k3820-sim daemon as a child process and stops it
// again: for tests across processes (host program, clients) that need the
// device outside their own process. The machine is the one named by
// K3820_ROOT when the object is made.
#pragma once

#include <sys/types.h>

#include <string>

namespace sim {

class DaemonProcess {
public:
    // Starts "k3820-sim" from K3820_BIN_PATH, else from the folder of the
    // running program, and waits (bounded, 10 s) until it accepts.
    DaemonProcess();
    // Sends "quit" and reaps the child.
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    bool running() const;
    pid_t pid() const { return pid_; }
    // A control line (see control.h) and its answer.
    std::string control(const std::string& line) const;

private:
    pid_t pid_ = -1;
};

std::string programPath(const std::string& name);

}  // namespace sim
