// A fresh machine root for as long as the object lives: a temporary folder
// named by K3820_ROOT, removed afterwards (the variable's earlier value
// comes back). The tests make one per test, a fuzz target one per process.
#pragma once

#include <filesystem>
#include <string>

class MachineRoot {
public:
    // Makes the folder and points K3820_ROOT at it; throws std::runtime_error
    // when no temporary folder can be made.
    MachineRoot();
    ~MachineRoot();
    MachineRoot(const MachineRoot&) = delete;
    MachineRoot& operator=(const MachineRoot&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::string previous_;
    bool hadPrevious_ = false;
};
