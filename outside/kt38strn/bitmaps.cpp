// The manual-duplex instruction pictures: small one-bit bitmaps of a
// sheet with an arrow showing how to turn the printed stack, built once
// as packed device-independent bitmaps (header, two-colour table, rows
// bottom-up, each padded to four bytes).
#include "outside/kt38strn/bitmaps.h"

#include "outside/kt38strn/dib_header.h"

namespace {

constexpr int kSide = 32;

std::vector<uint8_t> build(bool longEdge) {
    std::vector<uint8_t> out;
    const uint32_t rowBytes = kSide / 8;
    kt38strn::putInfoHeader(out, kSide, kSide, 1, rowBytes * kSide, 2835 /* 72 dpi */, 2);
    appendU32(out, 0x00000000);  // black
    appendU32(out, 0x00FFFFFF);  // white
    for (int y = 0; y < kSide; ++y) {
        for (uint32_t b = 0; b < rowBytes; ++b) {
            uint8_t bits = 0xFF;
            for (int i = 0; i < 8; ++i) {
                int x = int(b) * 8 + i;
                bool border = x == 2 || x == kSide - 3 || y == 2 || y == kSide - 3;
                // The arrow: a horizontal bar for the long edge, a vertical one for the short edge.
                bool arrow = longEdge ? (y >= 14 && y <= 17 && x >= 8 && x <= 23)
                                      : (x >= 14 && x <= 17 && y >= 8 && y <= 23);
                if (border || arrow) bits &= uint8_t(~(0x80 >> i));
            }
            out.push_back(bits);
        }
    }
    return out;
}

}  // namespace

const std::vector<uint8_t>& duplexInstructionBitmap(uint32_t id) {
    static const std::vector<uint8_t> longEdge = build(true);
    static const std::vector<uint8_t> shortEdge = build(false);
    static const std::vector<uint8_t> none;
    if (id == 1181) return longEdge;
    if (id == 1182) return shortEdge;
    return none;
}
