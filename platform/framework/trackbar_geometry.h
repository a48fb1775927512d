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

#include "platform/framework/controls.h"

constexpr UINT TBM_GETTHUMBRECT = WM_USER + 25;
constexpr UINT TBM_GETCHANNELRECT = WM_USER + 26;

namespace framework {
class Raster;
}

namespace framework::detail {

// The trackbar's window procedure with the two geometry messages answered
// before the rest goes to `trackbarProc`.
LRESULT trackbarWithGeometryProc(HWND, UINT, WPARAM, LPARAM);

// The trackbar's default look into `r` (the client area `box`) over
// `background` (the parent's colour for statics, else face): the sunken
// channel and, unless TBS_NOTHUMB, the raised thumb, pointed towards the
// ticks unless TBS_BOTH.
void paintTrackbar(Raster& r, HWND h, const RECT& box, uint32_t background);

}  // namespace framework::detail
