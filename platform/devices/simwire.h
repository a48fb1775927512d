// The wire between a process's device layer and the k3820-sim daemon of
// its machine: a SOCK_SEQPACKET Unix socket "run/k3820-sim.sock" under the
// machine root, one connection per open device handle, so every message
// keeps its boundaries. A message carries at most kMaxPiece bytes of a
// transfer: a longer write goes as 'M' pieces, which the daemon gathers,
// and a final 'W', so the device takes the write whole, in one piece.
//
// Requests (first byte the type, numbers little-endian):
//   'O' kind(1) lpt(1) pipe(1) path...   -> 'o' error(4)
//   'M' bytes...                         (no answer: more of the write follows)
//   'W' bytes...                         -> 'w' status(1) error(4)
//   'R' max(4) wait(4)                   -> 'r' status(1) error(4) bytes...
//       (the daemon answers once a transfer comes or wait ms have passed)
//   'I'                                  -> 'i' error(4) id text...
//   'L' kind(1)                          -> 'l' interface paths, '\n' between
//   'C' control text...                  -> 'c' answer text...
// Every answer is waited for with a bound (answerWaitMs): a daemon that does
// not answer in time breaks the connection, which then fails every request,
// so a late answer can never be taken for the answer to a later request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace devices::wire {

constexpr size_t kMaxPiece = 65536;
constexpr size_t kMaxMessage = 1 + 5 + kMaxPiece;
// The most bytes one write may carry (the daemon refuses a longer one).
constexpr size_t kMaxWrite = size_t(64) << 20;

// How long an answer of the daemon is waited for: the device layer's read
// limit, at least one second.
unsigned answerWaitMs();

std::filesystem::path socketPath();

// One request and its answer on a fresh connection; empty on failure.
std::vector<uint8_t> roundTrip(const std::vector<uint8_t>& request);

}  // namespace devices::wire

namespace devices {
// Sends a control line to the machine's daemon and returns its answer
// ("" when no daemon runs).
std::string simControl(const std::string& line);
}  // namespace devices
