// Progress bars: a sunken trough filled up to the position.
#include "platform/framework/looks.h"

namespace framework::detail {

void drawProgress(Raster& r, HWND h, const RECT& box, Look&) {
    r.fill(box, kFace);
    r.edge(box, false);
    LRESULT lo = SendMessageA(h, PBM_GETRANGE, TRUE, 0), hi = SendMessageA(h, PBM_GETRANGE, FALSE, 0);
    LRESULT pos = SendMessageA(h, PBM_GETPOS, 0, 0);
    if (hi <= lo) return;
    LONG inner = box.right - box.left - 2;
    LONG done = static_cast<LONG>((pos - lo) * inner / (hi - lo));
    r.fill({box.left + 1, box.top + 1, box.left + 1 + done, box.bottom - 1}, kSelection);
}

}  // namespace framework::detail
