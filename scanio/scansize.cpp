// Scan sizes, the resolution choice and the parameter checks of command 0x21.
#include <algorithm>

#include "scanio/commands.h"

namespace scanio {

// Each full 1200 units of extent give resolution counts; the rest becomes positions at 300 per
// 1200 units, of which 300 - resolution per 1200 are dropped evenly. E.g. extent 1800 at 200: 200
// + 150 positions - 50 dropped = 300. A zero resolution gives 0, and resolutions above 300 are
// capped at 300.
DWORD scanCount(DWORD extent, DWORD resolution) {
    if (resolution == 0) return 0;
    resolution = std::min<DWORD>(resolution, 300);
    DWORD count = extent / 1200 * resolution;
    DWORD positions = extent % 1200 * 300 / 1200;
    const DWORD drop = 300 - resolution;
    DWORD dropped = 0;
    // The k-th dropped position sits at 300k / drop, so only those up to the remaining positions
    // count.
    for (DWORD k = 1; drop > 0 && k <= drop && 300 * k / drop <= positions; ++k) ++dropped;
    return count + positions - dropped;
}

// The edges are inclusive. Above 300 dpi the device delivers one byte per pixel at 300 dpi, and
// only the client size is scaled and packed. E.g. width 2400, x 600, 1 bit: 600 pixels give a
// device line of 600 bytes and a client line of 600 * 600 / 300 / 8 = 150 bytes.
ScanSize scanSize(BYTE type, BYTE bits, BYTE align, WORD x, WORD y, WORD left, WORD top, WORD right, WORD bottom) {
    ScanSize s{};
    const DWORD width = DWORD(right) - left + 1, height = DWORD(bottom) - top + 1;
    // Samples per byte: 8 for 1-bit data, 1 for 8 bits or more.
    const DWORD p = 8 / std::max<DWORD>(1, std::min<DWORD>(bits, 8));
    const DWORD pixels = scanCount(width, std::min<DWORD>(x, 300));
    DWORD bpl = x > 300 ? pixels : pixels / p;
    // Align 1 rounds the device line down to an even byte count; align 2 applies only to the
    // scaled line, rounding it to a multiple of 4.
    if (align == 1) bpl &= ~1u;
    s.deviceBytesPerLine = bpl * (type == TYPE_COLOUR ? 3 : 1) * (bits > 8 ? 2 : 1);
    s.deviceLines = scanCount(height, std::min<DWORD>(y, 300));
    DWORD scaled = bpl;
    if (x > 300) {
        scaled = bpl * x / 300 / p;
        if (align == 1) scaled &= ~1u;
        if (align == 2) scaled &= ~3u;
    }
    s.bytesPerLine = scaled * (bits > 8 ? 2 : 1) * (type == TYPE_COLOUR ? 3 : 1);
    // Lines above 300 dpi are scaled from the device's 300-dpi count.
    s.lines = y > 300 ? s.deviceLines * y / 300 : s.deviceLines;
    return s;
}

// The first row in table order whose bit is set in flags and that fits both resolutions wins; the
// 200 row fits only a bitmap request at exactly 200 x 200. E.g. gray 400 x 400 with bits 5 and 8
// set skips the 300 row and takes 600 x 600, codes 7 and 7. A bitmap request whose choice differs
// from what it asked for falls back to 300 x 300 with the last field true.
ResolutionChoice chooseResolution(WORD flags, WORD x, WORD y, BYTE type) {
    struct Row {
        WORD maxX, maxY;
        int bit;
        WORD devX, devY;
        BYTE codeX, codeY;
        bool exact200;
    };
    static const Row rows[] = {
        {75, 75, 0, 75, 75, 0, 0, false},          {150, 150, 1, 150, 150, 2, 2, false},
        {200, 200, 4, 200, 200, 9, 9, true},       {300, 300, 5, 300, 300, 5, 5, false},
        {300, 600, 6, 300, 600, 5, 7, false},      {600, 300, 7, 600, 300, 7, 5, false},
        {600, 600, 8, 600, 600, 7, 7, false},      {1200, 600, 9, 1200, 600, 8, 7, false},
        {600, 1200, 10, 600, 1200, 7, 8, false},   {1200, 1200, 11, 1200, 1200, 8, 8, false},
    };
    const bool bitmap = type == TYPE_LINEART || type == TYPE_HALFTONE;
    ResolutionChoice c{300, 300, 5, 5, false};
    for (const Row& r : rows) {
        if (!(flags >> r.bit & 1)) continue;
        bool fits = r.exact200 ? (bitmap && x == 200 && y == 200) : (x <= r.maxX && y <= r.maxY);
        if (!fits) continue;
        c = {r.devX, r.devY, r.codeX, r.codeY, false};
        break;
    }
    if (bitmap && (c.x != x || c.y != y)) c = {300, 300, 5, 5, true};
    return c;
}

// The checks run in a fixed order and the first failure's code is returned: 81 to 118 for window
// and mode fields, SE_GAMMA_ZERO for a zero gamma, 0 when all pass. Fields beyond the caller's
// record size read as 0, so a short window fails at bits with 85.
DWORD checkParameters(const Scan& scan, WORD maxWidth, WORD maxLength) {
    const auto& w = scan.window;
    const auto& m = scan.mode;
    if (w.u8(win::SOURCE) == 2) return 81;
    const BYTE type = w.u8(win::TYPE);
    if (type != 0 && type != 1 && type != 2 && type != 5 && type != 6) return 83;
    const BYTE channel = w.u8(win::CHANNEL);
    if (channel != 0 && channel != 0x20 && channel != 0x40 && channel != 0x80) return 84;
    const BYTE bits = w.u8(win::BITS);
    if (bits != 1 && bits != 8 && bits != 10 && bits != 12) return 85;
    if ((type == 0 || type == 1) && bits != 1) return 85;
    if (w.u16(win::XRES) < 1 || w.u16(win::XRES) > 4800) return 86;
    if (w.u16(win::YRES) < 1 || w.u16(win::YRES) > 4800) return 87;
    const long left = w.u16(win::LEFT), top = w.u16(win::TOP), right = w.u16(win::RIGHT), bottom = w.u16(win::BOTTOM);
    // The left and top edges must lie below the last position; the right and bottom edges must lie
    // beyond them and inside the area.
    if (!(left < long(maxWidth) - 1)) return 88;
    if (!(top < long(maxLength) - 1)) return 89;
    if (!(right > left && right < long(maxWidth))) return 90;
    if (!(bottom > top && bottom < long(maxLength))) return 91;
    if (w.u8(win::SELECTOR) >= 2) return 92;
    if (w.u8(win::COUNT) > 1) return 93;
    const WORD maxLevel = w.u16(win::MAX_LEVEL);
    if (w.u16(win::LEVEL) > maxLevel) return 94;
    if (w.u16(win::THRESHOLD) > maxLevel) return 95;
    // The highlight must be 1 to maxLevel and the shadow below it; a bad highlight gives
    // highError, a bad shadow highError + 1.
    auto pair = [&](size_t high, size_t shadow, DWORD highError) -> DWORD {
        WORD h = w.u16(high), d = w.u16(shadow);
        if (h == 0 || h > maxLevel) return highError;
        if (!(d < h) || d > maxLevel) return highError + 1;
        return 0;
    };
    if (type == 2)
        if (DWORD e = pair(win::GRAY_HIGH, win::GRAY_SHADOW, 96)) return e;
    if (type == 5 || type == 6) {
        if (DWORD e = pair(win::RED_HIGH, win::RED_SHADOW, 98)) return e;
        if (DWORD e = pair(win::GREEN_HIGH, win::GREEN_SHADOW, 100)) return e;
        if (DWORD e = pair(win::BLUE_HIGH, win::BLUE_SHADOW, 102)) return e;
    }
    const BYTE halftone = w.u8(win::HALFTONE), low = halftone & 0x1F;
    // The low five bits must be 1, 2 or 4 and nothing above them may be set.
    if (!(low == 1 || low == 2 || low == 4) || halftone >= 32) return 104;
    if (w.u8(win::CODE47) > 3) return 106;
    if (w.u8(win::ALIGN) > 2) return 107;
    if (!(w.u16(win::LINE) < long(maxLength) - 1)) return 110;
    if (w.u16(win::FLAG) > 1) return 111;
    if (m.u8(mode::INVERT) > 1) return 112;
    if (m.u8(mode::OPTION) > 2) return 113;
    const WORD rotation = m.u16(mode::ROTATION);
    if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) return 114;
    if (m.u16(mode::FILTER) > 6) return 115;
    // Amount, radius and threshold are checked only for filter 6.
    if (m.u16(mode::FILTER) == 6) {
        if (m.u16(mode::AMOUNT) < 1 || m.u16(mode::AMOUNT) > 200) return 116;
        if (m.u16(mode::RADIUS) < 1 || m.u16(mode::RADIUS) > 1000) return 117;
        if (m.u16(mode::FILTER_THRESHOLD) > 255) return 118;
    }
    if (scan.gamma == 0) return SE_GAMMA_ZERO;
    return 0;
}

}  // namespace scanio
