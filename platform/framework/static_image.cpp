// Picture statics: the bitmap or icon an SS_BITMAP or SS_ICON static shows,
// how it is set, answered, sized to, drawn and deleted.
#include "platform/framework/static_image.h"

#include <algorithm>

#include "platform/framework/control_state.h"
#include "platform/framework/gdi_internal.h"
#include "platform/framework/resources.h"
#include "platform/framework/system.h"

namespace framework::detail {

namespace {

DWORD kindOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) & SS_TYPEMASK; }

// The image type a static of this kind takes; kNoImage for a text static.
constexpr UINT kNoImage = 0xFFFF;
UINT imageTypeOf(DWORD kind) { return kind == SS_BITMAP ? IMAGE_BITMAP : kind == SS_ICON ? IMAGE_ICON : kNoImage; }

bool isImage(HANDLE image, UINT type) {
    if (type == IMAGE_BITMAP) return paint::GetObjectType(image) == OBJ_BITMAP;
    return resourceOfHandle(image, nullptr, nullptr);
}

// Takes the image's size unless the style keeps the static's own.
void fitTo(HWND h, HANDLE image, UINT type) {
    DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    if (!image || (style & (SS_CENTERIMAGE | SS_REALSIZECONTROL))) return;
    int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    if (type == IMAGE_BITMAP) {
        BITMAP bm{};
        if (!paint::GetObjectA(image, sizeof bm, &bm)) return;
        cx = bm.bmWidth;
        cy = bm.bmHeight;
    }
    SetWindowPos(h, 0, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Shows `image` (of the static's own type, or 0); the previous one, which
// the caller now owns.
HANDLE setImage(HWND h, HANDLE image, UINT type, bool owned) {
    ControlState& s = state(h);
    HANDLE previous = s.image;
    s.image = image;
    s.imageType = type;
    s.ownsImage = owned && image;
    fitTo(h, image, type);
    InvalidateRect(h, nullptr, TRUE);
    return previous;
}

// STM_SETIMAGE and STM_SETICON: refused (0, nothing changed) when the type
// does not suit the static or the handle is no such image.
LRESULT setFromMessage(HWND h, UINT type, HANDLE image) {
    UINT own = imageTypeOf(kindOf(h));
    if (type == IMAGE_CURSOR) type = IMAGE_ICON;
    if (own == kNoImage || type != own || (image && !isImage(image, type))) return 0;
    return static_cast<LRESULT>(setImage(h, image, type, false));
}

// The image named by the creation text: "#<id>" or an id.
void loadFromName(HWND h, const CREATESTRUCTA* cs) {
    UINT type = imageTypeOf(kindOf(h));
    if (type == kNoImage || !cs || !cs->lpszName) return;
    int id = gdi::resourceIdOf(cs->lpszName);
    if (id < 0 || id > 0xFFFF) return;
    HANDLE image = type == IMAGE_BITMAP ? LoadBitmapA(cs->hInstance, MAKEINTRESOURCEA(id))
                                        : LoadIconA(cs->hInstance, MAKEINTRESOURCEA(id));
    if (image) setImage(h, image, type, type == IMAGE_BITMAP);
}

}  // namespace

bool staticImageMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* result) {
    switch (m) {
    case WM_CREATE:
        loadFromName(h, reinterpret_cast<const CREATESTRUCTA*>(l));
        return false;
    case STM_SETIMAGE: *result = setFromMessage(h, static_cast<UINT>(w), static_cast<HANDLE>(l)); return true;
    case STM_SETICON: *result = setFromMessage(h, IMAGE_ICON, static_cast<HANDLE>(w)); return true;
    case STM_GETIMAGE: {
        const ControlState& s = state(h);
        UINT type = w == IMAGE_CURSOR ? IMAGE_ICON : static_cast<UINT>(w);
        *result = s.image && s.imageType == type ? static_cast<LRESULT>(s.image) : 0;
        return true;
    }
    case STM_GETICON: {
        const ControlState& s = state(h);
        *result = s.image && s.imageType == IMAGE_ICON ? static_cast<LRESULT>(s.image) : 0;
        return true;
    }
    case WM_NCDESTROY: {
        ControlState& s = state(h);
        if (s.ownsImage && s.imageType == IMAGE_BITMAP) paint::DeleteObject(s.image);
        s.image = 0;
        s.ownsImage = false;
        return false;
    }
    default: return false;
    }
}

void drawStaticImage(Raster& r, HWND h, const RECT& box) {
    const ControlState& s = state(h);
    if (!s.image) return;
    int w = box.right - box.left, hgt = box.bottom - box.top;
    if (w <= 0 || hgt <= 0) return;
    DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    std::lock_guard<std::recursive_mutex> hold(gdi::lock());
    std::shared_ptr<const Raster> picture;
    if (s.imageType == IMAGE_BITMAP) {
        const gdi::Bitmap* bitmap = gdi::objectAs<gdi::Bitmap>(s.image);
        if (bitmap) picture = bitmap->pixels;  // none when deleted behind the static's back
    } else {
        picture = iconPicture(s.image);  // at the icon size; none for an icon registered without a picture
    }
    if (!picture) return;
    int pw = picture->width(), ph = picture->height();  // the size drawn
    if (s.imageType == IMAGE_BITMAP && (style & SS_REALSIZECONTROL)) {
        pw = w;
        ph = hgt;
    }
    int left = 0, top = 0;
    if (style & SS_CENTERIMAGE) {
        // Around a centred bitmap the colour of its top-left pixel.
        if (s.imageType == IMAGE_BITMAP) r.fill(box, picture->pixel(0, 0));
        left = (w - pw) / 2;
        top = (hgt - ph) / 2;
    }
    for (int y = std::max(0, -top); y < ph && top + y < hgt; ++y)
        for (int x = std::max(0, -left); x < pw && left + x < w; ++x)
            r.set(box.left + left + x, box.top + top + y,
                  picture->pixel(static_cast<int>(int64_t{x} * picture->width() / pw),
                                 static_cast<int>(int64_t{y} * picture->height() / ph)));
}

}  // namespace framework::detail
