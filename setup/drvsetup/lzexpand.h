// The platform's LZ expansion: a file compressed by the package's
// compressor ("SZDD" header, then LZSS codes over a 4096-byte window) is
// expanded; any other file is taken as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace drvsetup {

// The expanded bytes of a file's contents; nullopt when a compressed
// stream is broken (a header cut short, an unknown mode, a match code cut
// off, or fewer bytes than the header's length).
std::optional<std::vector<uint8_t>> lzExpand(const std::vector<uint8_t>& file);

// True when the bytes start with the compressed-file header.
bool lzCompressed(const std::vector<uint8_t>& file);

}  // namespace drvsetup
