#include "setup/uninstall/picture.h"

#include <vector>

#include "platform/framework/resources.h"
#include "platform/framework/system.h"
#include "setup/uninstall/ids.h"

namespace tvnuninstall {

namespace {

// The banner spans the dialog's width (250 units: 375 pixels) and is 40
// units (65 pixels) high: a blue band darkening to the right, a lighter
// stripe along its foot and, at the left, a small printer with a sheet.
constexpr int kBannerWidth = 375;
constexpr int kBannerHeight = 65;

std::vector<uint32_t> bannerPixels() {
    std::vector<uint32_t> px(size_t(kBannerWidth) * kBannerHeight);
    for (int y = 0; y < kBannerHeight; ++y)
        for (int x = 0; x < kBannerWidth; ++x) {
            uint32_t c;
            if (y >= kBannerHeight - 6) {
                c = 0xA6CAF0;
            } else if (x >= 20 && x < 60 && y >= 8 && y < 24) {
                c = 0xFFFFFF;  // the sheet
            } else if (x >= 12 && x < 68 && y >= 24 && y < 48) {
                c = y >= 32 && y < 35 && x >= 20 && x < 60 ? 0x202020 : 0x808890;  // the printer and its slot
            } else {
                uint32_t blue = uint32_t(0xE0 - x * 0x80 / kBannerWidth);
                c = (0x10u << 16) | (0x30u << 8) | blue;
            }
            px[size_t(y) * kBannerWidth + size_t(x)] = c;
        }
    return px;
}

// The icon, 32 x 32: the banner's printer with its sheet on a light ground.
std::vector<uint32_t> iconPixels() {
    std::vector<uint32_t> px(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint32_t c = 0xE8F0F8;
            if (x >= 9 && x < 23 && y >= 4 && y < 12) c = 0xFFFFFF;  // the sheet
            if (x >= 3 && x < 29 && y >= 12 && y < 26) c = y >= 16 && y < 18 && x >= 8 && x < 24 ? 0x202020 : 0x808890;
            px[size_t(y) * 32 + size_t(x)] = c;
        }
    return px;
}

}  // namespace

void registerPictures() {
    framework::registerBitmap(0, IDC_PICTURE, framework::makeDib(kBannerWidth, kBannerHeight, bannerPixels()));
    framework::registerIcon(0, IDI_MAIN, framework::makeDib(32, 32, iconPixels()));
}

}  // namespace tvnuninstall
