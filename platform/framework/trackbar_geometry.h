// Where a trackbar ("msctls_trackbar32") lays out its channel and thumb.
//
// TBM_GETCHANNELRECT (lParam: RECT*) answers the channel in client
// coordinates as if the trackbar lay horizontally, as the platform's control
// does: for a TBS_VERT trackbar left and right are the channel's vertical
// extent and top and bottom its horizontal one. TBM_GETTHUMBRECT (lParam:
// RECT*) answers the thumb in client coordinates as it lies. Both follow the
// range and the position; the trackbar paints its channel and thumb there.
//
// Layout: the channel is 4 pixels across and runs along the control 8 pixels
// in from each end; the thumb is 11 pixels along the channel and up to 18
// across it, centred across the control, its centre running from the
// channel's start (first position) to its end (last position). The channel
// lies centred on the thumb's centre line; a vertical one lies a pixel
// towards the thumb's flat side (right with TBS_LEFT, left without TBS_LEFT
// and TBS_BOTH).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/framework/controls.h"

constexpr UINT TBM_GETTHUMBRECT = WM_USER + 25;
constexpr UINT TBM_GETCHANNELRECT = WM_USER + 26;

namespace framework {
class Raster;
}

namespace framework::detail {

// The ticks between a trackbar's ends, as the control keeps them: the
// automatic ones (TBS_AUTOTICKS, one every TBM_SETTICFREQ positions from the
// first) as a rule, not a list, so that any range costs the same; and the
// ones TBM_SETTIC added. TBM_GETNUMTICS and TBM_GETTIC answer from this, and
// the ticks are drawn from it.
struct TrackbarTicks {
    int64_t lo = 0, hi = 0;  // the range's ends, lo <= hi
    int64_t step = 0;        // automatic ticks at lo + step, lo + 2 step... (0: none)
    int64_t autoCount = 0;   // how many of them lie before hi
    std::vector<int> added;  // added ticks inside the range and off the automatic ones, ascending, once each
    int64_t count() const { return autoCount + static_cast<int64_t>(added.size()); }
    // The index'th inner tick in ascending order; false past the last.
    bool at(int64_t index, int64_t* pos) const;
};
TrackbarTicks trackbarTicks(HWND h);

// The trackbar's window procedure with the two geometry messages answered
// before the rest goes to `trackbarProc`.
LRESULT trackbarWithGeometryProc(HWND, UINT, WPARAM, LPARAM);

// The trackbar's default look into `r` (the client area `box`) over
// `background` (the parent's colour for statics, else face): the sunken
// channel and, unless TBS_NOTHUMB, the raised thumb, pointed towards the
// ticks unless TBS_BOTH.
void paintTrackbar(Raster& r, HWND h, const RECT& box, uint32_t background);

}  // namespace framework::detail
