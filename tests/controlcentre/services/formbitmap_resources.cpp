// The program's bitmap resources of the form bitmap tests, registered
// apart from the printing code (the window system's drawing header and the
// printer graphics system's are not used together).
#include <vector>

#include "controlcentre/services/resourcebitmap.h"
#include "platform/framework/resources.h"

namespace formbitmap {

void registerHalfBlack(int id) {
    // 450 x 225 pixels through a two-entry table: index 1 black on the left half.
    std::vector<BYTE> indices(450 * 225);
    for (int y = 0; y < 225; ++y)
        for (int x = 0; x < 450; ++x) indices[size_t(y) * 450 + size_t(x)] = x < 225 ? 1 : 0;
    framework::registerBitmap(tvn::kProgramModule, id, framework::makeDib8(450, 225, {0xFFFFFF, 0x000000}, indices));
}

std::vector<BYTE> smallDib() { return framework::makeDib8(4, 4, {0xFFFFFF, 0}, std::vector<BYTE>(16, 1)); }

void registerBytes(int id, const std::vector<BYTE>& bytes) {
    framework::registerBitmap(tvn::kProgramModule, id, bytes);
}

}  // namespace formbitmap
