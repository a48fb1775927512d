// The simulated machine a fuzz target runs on: one fresh machine root for
// the whole process (named by K3820_ROOT, removed at exit), and the files
// a target hands to the code under test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzz {

// Makes the process's machine root on the first call; its host folder.
const std::filesystem::path& machineRoot();
// Writes `size` bytes to the file at a Windows path of the machine
// (folders made as needed); false when the path is outside the root.
bool writeMachineFile(const std::string& windowsPath, const uint8_t* data, size_t size);
// The number of files under a Windows folder of the machine (0 when missing).
size_t filesIn(const std::string& windowsFolder);

}  // namespace fuzz
