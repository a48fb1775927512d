// Picture statics inside the framework: the image messages and creation
// of SS_BITMAP and SS_ICON statics (framework/controls.h tells what they
// do) and the drawing of their image.
#pragma once

#include "platform/framework/picture.h"

namespace framework::detail {

// WM_CREATE, STM_SETIMAGE, STM_GETIMAGE, STM_SETICON, STM_GETICON and
// WM_NCDESTROY of a static; false for a message it leaves to the rest of
// the static's procedure.
bool staticImageMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* result);

// The static's bitmap over its look in `r` (`box` its client area).
void drawStaticImage(Raster& r, HWND h, const RECT& box);

}  // namespace framework::detail
