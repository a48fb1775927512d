// One simulated machine per test for the control centre's services: the
// port-sharing machine of the Portshare tests (simulated K3820 in process,
// host window whose reader and writer passes run on the stepping clock)
// with a service object whose alert window is registered, so every command
// goes the real road: priority, the host's writer, the device, the reader.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/programpath.h"
#include "tests/portshare/fixture.h"

class ServicesMachine : public PortshareMachine {
protected:
    void SetUp() override {
        PortshareMachine::SetUp();
        tvn::setProgramPath("C:\\Program Files\\Torvane\\tvnk3820.exe");
        startHost(true);
        services.RegisterAlertWindow(client);
        pass(600);  // past the reader's first (off-line) pause
        alerts(client);
        device.clearLog();
    }
    void TearDown() override {
        services.UnregisterAlertWindow();
        tvn::setProgramPath("");
        PortshareMachine::TearDown();
    }
    void setFaults(const sim::Faults& f) { device.setFaults(f); }
    // A file of the machine's drive C: (folders created).
    void writeMachineFile(const std::string& relative, const std::string& text) {
        auto p = root.path() / "c" / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    // The mails the mail client put in the outbox, each file's bytes.
    std::vector<std::string> outbox() {
        std::vector<std::string> out;
        auto folder = root.path() / "outbox";
        if (!std::filesystem::exists(folder)) return out;
        for (auto& e : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(e.path(), std::ios::binary);
            out.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        return out;
    }

    CMFPServices services;
};
