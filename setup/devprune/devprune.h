// Devprune: removes the first device node, present or not, whose
// device-instance ID starts with the given text.
#pragma once

#include <string>

namespace devprune {

constexpr int kRemoved = 0;
constexpr int kTooShort = -1;
constexpr int kNotRemoved = -2;  // no matching device, or the removal failed

// Shortest prefix taken: a shorter one could match almost any device.
constexpr size_t kMinPrefix = 10;

// prefix: the whole command line after the program name. Answers the exit code.
int removeDeviceNode(const std::string& prefix);

}  // namespace devprune
