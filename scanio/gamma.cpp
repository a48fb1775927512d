// The gamma table of gray and colour scans, kept in the module and
// applied when the device's data is unpacked.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/byteorder.h"
#include "scanio/commands.h"

namespace scanio {

namespace {

// Maps 8, 10 and 12 bits to head codes 1, 4 and 8, and anything else to 0. Larger codes mean more
// bits, so comparing codes compares bit depths.
BYTE bitsCode(int bits) { return bits == 12 ? 8 : bits == 10 ? 4 : bits == 8 ? 1 : 0; }
int codeBits(BYTE code) { return code == 8 ? 12 : code == 4 ? 10 : code == 1 ? 8 : 0; }
// Maps the window's channel byte to the head's single-channel flag: 4, 8 or 0xC, and 0 for any
// other byte.
BYTE optionFlag(BYTE channelByte) {
    return channelByte == 0x80 ? 4 : channelByte == 0x40 ? 8 : channelByte == 0x20 ? 0xC : 0;
}

// A table is a 6-byte head followed by the entries, each one byte or, when the output has over 8
// bits, two bytes big-endian.
unsigned entry(const std::vector<BYTE>& t, size_t i, bool twoBytes) {
    return twoBytes ? getBE16(t.data() + 6 + 2 * i) : t[6 + i];
}
void setEntry(std::vector<BYTE>& t, size_t i, unsigned v, bool twoBytes) {
    if (twoBytes) {
        putBE16(t.data() + 6 + 2 * i, uint16_t(v));
    } else {
        t[6 + i] = BYTE(v);
    }
}

// The curve L x (v / L) ^ (1000 / gamma) + 0.5, at most L - 1.
unsigned curve(unsigned v, unsigned inLevels, unsigned outLevels, LONG gamma) {
    // Example: v = 128 with 256 levels in and out and gamma 2000 gives 256 x 0.5 ^ 0.5 + 0.5 =
    // 181.5, stored as 181.
    if (v == 0) return 0;
    double e = double(outLevels) * std::pow(double(v) / double(inLevels), 1000.0 / double(gamma)) + 0.5;
    return std::min<unsigned>(unsigned(e), outLevels - 1);
}

// The highlight and shadow stretch of every channel of a table; false
// when it does not fit (codes, or a pair that leaves no range).
bool stretch(std::vector<BYTE>& t, const Scan& scan) {
    const BYTE inCode = t[2], outCode = t[4];
    if (!codeBits(inCode) || !codeBits(outCode) || inCode < outCode) return false;
    const int outBits = codeBits(outCode);
    // The high and shadow values are 8-bit levels scaled up to the output range: 16 times for 12
    // bits and 4 times for 10 bits.
    const unsigned factor = outBits == 12 ? 16 : outBits == 10 ? 4 : 1;
    const unsigned top = 255 * factor;
    // The head's low two bits give the channel count. A three-channel table takes red, green and
    // blue in order; a one-channel table takes the pair its flag names, or gray when there is no
    // flag.
    const size_t channels = t[0] & 3;
    const size_t entries = size_t(1) << codeBits(inCode);
    const bool twoBytes = outBits > 8;
    const auto& w = scan.window;
    for (size_t c = 0; c < channels; ++c) {
        size_t high, shadow;
        BYTE which = channels == 3 ? BYTE(4 * (c + 1)) : BYTE(t[0] & 0x0C);
        switch (which) {
        case 4: high = win::RED_HIGH, shadow = win::RED_SHADOW; break;
        case 8: high = win::GREEN_HIGH, shadow = win::GREEN_SHADOW; break;
        case 0xC: high = win::BLUE_HIGH, shadow = win::BLUE_SHADOW; break;
        default: high = win::GRAY_HIGH, shadow = win::GRAY_SHADOW; break;
        }
        unsigned h = w.u16(high) * factor, d = w.u16(shadow) * factor;
        if (h <= d) return false;  // no range to stretch into
        for (size_t i = 0; i < entries; ++i) {
            unsigned v = entry(t, c * entries + i, twoBytes);
            // Entries at or below the shadow become 0, those above the high become top, and those
            // between are spread linearly. Example with 8-bit output: h = 200, d = 50 and v = 125
            // give 75 x 255 / 150 = 127.
            unsigned s = v <= d ? 0 : v > h ? top : (v - d) * top / (h - d);
            setEntry(t, c * entries + i, s, twoBytes);
        }
    }
    return true;
}

bool pairsDiffer(const Scan& scan) {
    const auto& w = scan.window;
    // The default pair is high 255 and shadow 0; any other value in a pair asks for a stretch.
    auto differs = [&](size_t h, size_t d) { return w.u16(h) != 255 || w.u16(d) != 0; };
    if (w.u8(win::TYPE) == TYPE_GRAY) return differs(win::GRAY_HIGH, win::GRAY_SHADOW);
    return differs(win::RED_HIGH, win::RED_SHADOW) || differs(win::GREEN_HIGH, win::GREEN_SHADOW) ||
           differs(win::BLUE_HIGH, win::BLUE_SHADOW);
}

}  // namespace

// Answers an empty table, meaning no table step, for other scan types, for an identity gamma with
// no stretch, or when memory runs out. misfit is only ever set to true here, never cleared, so the
// caller's starting value stays when nothing is refused.
std::vector<BYTE> buildGammaTable(const Scan& scan, const UserGammaHead* user, const BYTE* userTable, bool* misfit) {
    const BYTE type = scan.window.u8(win::TYPE);
    std::vector<BYTE> t;
    if (type != TYPE_GRAY && type != TYPE_COLOUR_CHANNEL && type != TYPE_COLOUR) return t;
    const int bits = scan.window.u8(win::BITS);
    const size_t channels = type == TYPE_COLOUR ? 3 : 1;
    const bool stretchWanted = pairsDiffer(scan);
    try {
        if (user) {
            // The caller's table behind a head made from its record. A record
            // whose counts or bits are out of range, or whose table does not
            // fit this window, is not used.
            bool bitsOk = [](int b) { return b == 8 || b == 10 || b == 12; }(user->inputBits) &&
                          (user->outputBits == 8 || user->outputBits == 10 || user->outputBits == 12);
            if (user->channels < 1 || user->channels > 3 || !bitsOk || user->dataOffset < sizeof(UserGammaHead) ||
                user->dataOffset > 4096 || user->channels != channels || user->outputBits != bits) {
                *misfit = true;
                return {};
            }
            const size_t entries = size_t(1) << user->inputBits;
            const bool twoBytes = user->outputBits > 8;
            // Example: 3 channels, 10-bit input and 12-bit output give 3 x 1024 x 2 = 6144 bytes
            // of entries behind the head.
            const size_t size = user->channels * entries * (twoBytes ? 2 : 1);
            t.assign(6 + size, 0);
            // Only a one-channel table carries a flag; a channel number of 1, 2 or 3 picks red,
            // green or blue.
            BYTE flag = user->channels == 1 ? (user->channel == 1 ? 4 : user->channel == 2 ? 8 : user->channel == 3 ? 0xC : 0)
                                            : 0;
            t[0] = BYTE(user->channels + 0x20 + flag);
            t[2] = bitsCode(user->inputBits);
            t[4] = bitsCode(user->outputBits);
            std::memcpy(t.data() + 6, userTable, size);
            // A gamma of 1000 is the identity exponent, so the curve is applied only for other
            // values up to 10000. Input and output both use the table's output levels.
            if (scan.gamma != 1000 && scan.gamma <= 10000) {
                const unsigned levels = 1u << user->outputBits;
                for (size_t i = 0; i < user->channels * entries; ++i)
                    setEntry(t, i, curve(entry(t, i, twoBytes), levels, levels, scan.gamma), twoBytes);
            }
        } else {
            // Gamma 1000 and no stretch together need no table.
            if (scan.gamma == 1000 && !stretchWanted) return t;
            const unsigned levels = 1u << bits;
            const size_t entries = 256;  // the device's 8 bits
            const bool twoBytes = bits > 8;
            t.assign(6 + channels * entries * (twoBytes ? 2 : 1), 0);
            t[0] = BYTE(channels + 0x20 + (channels == 1 ? optionFlag(scan.window.u8(win::CHANNEL)) : 0));
            t[2] = bitsCode(8);
            t[4] = bitsCode(bits);
            for (size_t c = 0; c < channels; ++c)
                for (size_t i = 0; i < entries; ++i)
                    setEntry(t, c * entries + i, curve(unsigned(i), 256, levels, scan.gamma), twoBytes);
        }
    } catch (const std::bad_alloc&) {
        return {};  // a table step without memory is left out
    }
    if (stretchWanted && !t.empty()) {
        // The stretch works on a copy, so a pair that does not fit leaves the gamma-only table in
        // place and sets misfit.
        std::vector<BYTE> stretched = t;
        if (stretch(stretched, scan))
            t = std::move(stretched);
        else
            *misfit = true;
    }
    return t;
}

}  // namespace scanio
