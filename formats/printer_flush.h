// The printer flush: what brings the printer back to the start of a
// command after a job's command stream was cut anywhere, and ejects the
// sheet the cut job left half printed. Zero bytes complete whatever command
// the cut left open; the printer takes zero bytes between commands as idle;
// then the eject.
#pragma once

#include <cstdint>

namespace flush {

// The longest command the formatter sends: a swath, its 34-byte header and
// its columns, no longer than the formatter's swath buffer. The widest line
// is 2,400 pixels (8 inches at 300 dpi); at 1200 dpi across (four columns a
// pixel, 26 bytes a column at most) the buffer holds 4 x (2,400 + 8) x 26 +
// 34 bytes; at 2400 dpi (resolution mode 5) 52 x 2,400 + 450. A compressed
// swath is sent only when it is shorter than its raw columns.
// A cut leaves at least the command's first byte sent, and a length field
// cut inside is completed by zeros: being big-endian, it then announces no
// more than the length it had. So this many zero bytes complete any command
// a cut can leave open.
constexpr uint32_t kLongestCommand = 4 * (2400 + 8) * 26 + 34;

// The flush's zeros are sent in blocks of this size, enough of them to
// cover the longest command.
constexpr uint32_t kZeroBlock = 4096;
constexpr uint32_t kZeroBlocks = (kLongestCommand + kZeroBlock - 1) / kZeroBlock;

// The eject (ESC * 7 e), and the form a printer of "CommandSet" 1 takes.
constexpr uint8_t kEject[4] = {0x1B, 0x2A, 0x07, 0x65};
constexpr uint8_t kEjectCommandSet1[16] = {0x1B, 0x22, 0x80, 0x54, 0x60, 0x00, 0x00, 0x56,
                                           0x1B, 0x33, 0x00, 0x00, 0x00, 0x00, 0x00, 0x33};

}  // namespace flush
