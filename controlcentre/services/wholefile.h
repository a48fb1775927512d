// Files written whole or not at all: the new content goes beside the file
// under the name + ".new" and takes the file's place only once it is
// written, flushed and closed; until then, and after any failure, the old
// file is the one on the disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvn {

// Writes the bytes to path (in pieces of `piece` bytes); false when any
// step failed, with the old file (or none) left in place and nothing else
// left behind.
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, size_t piece = 4096);

}  // namespace tvn
