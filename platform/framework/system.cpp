// System colours, metrics, icons and cursors.
#include "platform/framework/system.h"
#include "platform/framework/stock_icons.h"
#include "platform/framework/resources.h"

#include <map>
#include <mutex>

#include "platform/framework/dialog.h"
#include "platform/framework/gdi_internal.h"

namespace {

// Swaps the outer bytes, so 0x112233 becomes 0x332211.
COLORREF bgr(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

struct Key {
    UINT type;
    HINSTANCE module;
    int id;
    // Orders keys by type, then module, then id. An icon and a cursor with the same id are
    // therefore separate keys with separate handles.
    bool operator<(const Key& o) const {
        return type != o.type ? type < o.type : module != o.module ? module < o.module : id < o.id;
    }
};

std::mutex g_mutex;
// handles maps each key to the handle given for it. registered lists the keys that may be loaded,
// and pictures holds the icon pictures.
std::map<Key, HANDLE>& handles() {
    static std::map<Key, HANDLE> m;
    return m;
}
std::map<Key, bool>& registered() {
    static std::map<Key, bool> m;
    return m;
}
std::map<Key, std::shared_ptr<const framework::Raster>>& pictures() {
    static std::map<Key, std::shared_ptr<const framework::Raster>> m;
    return m;
}
// Each new key takes the next value, so a handle is never given to two keys.
HANDLE g_next = 0x6A000000;

HANDLE load(UINT type, HINSTANCE module, LPCSTR name) {
    // Only integer resource names are accepted; a string name gives 0.
    if (!IS_INTRESOURCE(name)) return 0;
    int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    Key k{type, module, id};
    std::lock_guard<std::mutex> lock(g_mutex);
    // With module 0, ids from 32512 to 32651 load without registration. Any other key loads only
    // after it has been registered.
    bool stock = module == 0 && id >= 32512 && id <= 32651;
    if (!stock && !registered().count(k)) return 0;
    // A key keeps its first handle, so loading the same resource again returns the same value.
    auto& h = handles()[k];
    if (!h) h = g_next++;
    return h;
}

}  // namespace

COLORREF GetSysColor(int index) {
    switch (index) {
    case COLOR_WINDOW: return bgr(framework::kWindow);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT: return bgr(framework::kText);
    case COLOR_HIGHLIGHT: return bgr(framework::kSelection);
    case COLOR_HIGHLIGHTTEXT: return bgr(framework::kHighlight);
    case COLOR_BTNFACE: return bgr(framework::kFace);
    case COLOR_BTNSHADOW:
    case COLOR_GRAYTEXT: return bgr(framework::kShadow);
    case COLOR_BTNHIGHLIGHT: return bgr(framework::kHighlight);
    case COLOR_3DDKSHADOW: return bgr(framework::kDarkShadow);
    case COLOR_3DLIGHT: return bgr(framework::kFace);
    default: return 0;
    }
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN: return 1024;
    case SM_CYSCREEN: return 768;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return framework::kCaptionHeight - 1;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
    }
}

HICON LoadIconA(HINSTANCE module, LPCSTR name) { return load(IMAGE_ICON, module, name); }
HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name) { return load(IMAGE_CURSOR, module, name); }
HANDLE LoadImageA(HINSTANCE module, LPCSTR name, UINT type, int, int, UINT) {
    if (type == IMAGE_BITMAP) return LoadBitmapA(module, name);
    return type == IMAGE_ICON || type == IMAGE_CURSOR ? load(type, module, name) : 0;
}
BOOL DestroyIcon(HICON icon) { return icon ? TRUE : FALSE; }  // shared handles stay valid

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    // Only a handle given out by load is accepted. Its picture is fetched before the GDI lock is
    // taken, so g_mutex is never held together with the GDI lock here.
    if (!icon || !framework::resourceOfHandle(icon, nullptr, nullptr)) return FALSE;
    std::shared_ptr<const framework::Raster> picture = framework::iconPicture(icon);
    std::lock_guard<std::recursive_mutex> hold(framework::gdi::lock());
    framework::gdi::Dc* d = framework::gdi::dc(hdc);
    if (!d) return FALSE;
    // A known icon that has no picture draws nothing, but the call still succeeds.
    if (!picture) return TRUE;
    for (int j = 0; j < picture->height(); ++j)
        for (int i = 0; i < picture->width(); ++i)
            framework::gdi::plot(*d, d->sx(x + i), d->sy(y + j), picture->pixel(i, j));
    return TRUE;
}

namespace framework {

// Drops any earlier picture. A module-0 icon then falls back to its stock drawing, and any other
// icon draws nothing.
void registerIcon(HINSTANCE module, int id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    registered()[{IMAGE_ICON, module, id}] = true;
    pictures().erase({IMAGE_ICON, module, id});
}

void registerIcon(HINSTANCE module, int id, const std::vector<BYTE>& packedDib) {
    // Decoded before the lock is taken. A picture that is not icon-sized is resampled by nearest
    // pixel: a 16x16 picture drawn at 32x32 repeats each source pixel over a 2x2 block.
    std::shared_ptr<const Raster> picture = gdi::decodePackedDib(packedDib.data(), packedDib.size());
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    if (picture && (picture->width() != cx || picture->height() != cy)) {
        // Kept at the icon size, so that drawing it copies pixel for pixel.
        auto sized = std::make_shared<Raster>(cx, cy);
        for (int j = 0; j < cy; ++j)
            for (int i = 0; i < cx; ++i)
                sized->set(i, j, picture->pixel(i * picture->width() / cx, j * picture->height() / cy));
        picture = sized;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    registered()[{IMAGE_ICON, module, id}] = true;
    if (picture)
        pictures()[{IMAGE_ICON, module, id}] = picture;
    else
        pictures().erase({IMAGE_ICON, module, id});  // no earlier picture stays behind
}

std::shared_ptr<const Raster> iconPicture(HICON icon) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // A linear search by handle value. The first key with that handle and the icon type decides,
    // so a cursor handle gives null.
    for (auto& [k, v] : handles())
        if (v == icon && k.type == IMAGE_ICON) {
            auto it = pictures().find(k);
            if (it != pictures().end()) return it->second;
            // The platform's own icons are drawn by code.
            return k.module == 0 ? detail::stockIconPicture(k.id) : nullptr;
        }
    return nullptr;
}

void registerCursor(HINSTANCE module, int id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    registered()[{IMAGE_CURSOR, module, id}] = true;
}

// Works for a handle of any type and fills only the outputs that are non-null.
bool resourceOfHandle(HANDLE h, HINSTANCE* module, int* id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& [k, v] : handles())
        if (v == h) {
            if (module) *module = k.module;
            if (id) *id = k.id;
            return true;
        }
    return false;
}

}  // namespace framework
