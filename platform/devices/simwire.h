// The wire between a process's device layer and the k3820-sim daemon of
// its machine: a SOCK_SEQPACKET Unix socket "run/k3820-sim.sock" under the
// machine root, one connection per open device handle, so every message
// keeps its boundaries and one message carries one device transfer.
//
// Requests (first byte the type, numbers little-endian):
//   'O' kind(1) lpt(1) pipe(1) path...   -> 'o' error(4)
//   'W' bytes...                         -> 'w' status(1) error(4)
//   'R' max(4)                           -> 'r' status(1) error(4) bytes...
//   'I'                                  -> 'i' error(4) id text...
//   'L' kind(1)                          -> 'l' interface paths, '\n' between
//   'C' control text...                  -> 'c' answer text...
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace devices::wire {

constexpr size_t kMaxMessage = 1 + 5 + 65536;

std::filesystem::path socketPath();

void putDword(std::vector<uint8_t>& out, uint32_t v);
uint32_t getDword(const std::vector<uint8_t>& in, size_t at);  // 0 past the end

// One request and its answer on a fresh connection; empty on failure.
std::vector<uint8_t> roundTrip(const std::vector<uint8_t>& request);

}  // namespace devices::wire

namespace devices {
// Sends a control line to the machine's daemon and returns its answer
// ("" when no daemon runs).
std::string simControl(const std::string& line);
}  // namespace devices
