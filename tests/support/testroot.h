// A fresh machine root per test (tools/machineroot: the fuzz targets use
// the same one), and the test fixtures' files in the source tree.
#pragma once

#include <filesystem>
#include <string>

#include "tools/machineroot/machineroot.h"

using TestRoot = MachineRoot;

// Absolute path of a file in the source tree (K3820_SOURCE_DIR).
std::filesystem::path sourcePath(const std::string& relative);
