// The trackbar's channel and thumb: where they lie and how they look.
#include "platform/framework/trackbar_geometry.h"

#include <algorithm>
#include <cstdint>

#include "platform/framework/control_state.h"
#include "platform/framework/picture.h"

namespace framework::detail {

namespace {

constexpr LONG kEndGap = 8;        // channel start and end from the control's ends
constexpr LONG kChannelWidth = 4;  // across
constexpr LONG kThumbAlong = 11;   // the thumb's size along the channel
constexpr LONG kThumbAcross = 18;  // and across it, at most
constexpr LONG kTickLength = 3;    // a tick mark's length, a pixel away from the thumb
constexpr uint32_t kTickColour = 0x000000;

struct Layout {
    RECT channel;  // as reported: unturned for a vertical trackbar
    RECT thumb;
};

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }

// Where a position lies along the channel (start .. end): the first
// position at its start, the last at its end.
LONG alongOf(const ControlState& s, LONG start, LONG end, int64_t pos) {
    const int64_t span = static_cast<int64_t>(s.maxPos) - s.minPos;
    if (span == 0) return start;
    return std::clamp(static_cast<LONG>(start + (pos - s.minPos) * (end - start) / span), start, end);
}

Layout layout(HWND h) {
    const ControlState& s = state(h);
    DWORD style = styleOf(h);
    bool vertical = (style & TBS_VERT) != 0;
    RECT client{};
    GetClientRect(h, &client);
    LONG length = vertical ? client.bottom : client.right;
    LONG across = vertical ? client.right : client.bottom;
    LONG start = kEndGap, end = std::max(start, length - kEndGap);
    LONG along = alongOf(s, start, end, s.pos);
    LONG mid = across / 2;
    LONG thick = std::min(kThumbAcross, std::max<LONG>(across, 0));
    LONG t0 = mid - thick / 2, t1 = t0 + thick;
    LONG a0 = along - kThumbAlong / 2, a1 = a0 + kThumbAlong;
    // A vertical channel sits a pixel towards the flat side of a pointed thumb.
    LONG shift = 0;
    if (vertical) shift = (style & TBS_TOP) ? 1 : ((style & TBS_BOTH) ? 0 : -1);
    LONG c0 = mid - kChannelWidth / 2 + shift;
    Layout out{};
    out.channel = RECT{start, c0, end, c0 + kChannelWidth};
    out.thumb = vertical ? RECT{t0, a0, t1, a1} : RECT{a0, t0, a1, t1};
    return out;
}

// The pointed thumb drawn in its own coordinates: u runs along the channel
// (0 .. along-1), v across it from the flat side (0) to the point; `put`
// receives the rectangle's pixel for (u, v).
template <typename Put>
void pointedThumb(const RECT& t, DWORD style, Put put) {
    bool vertical = (style & TBS_VERT) != 0, towardsTop = (style & TBS_TOP) != 0;
    LONG along = vertical ? t.bottom - t.top : t.right - t.left;
    LONG across = vertical ? t.right - t.left : t.bottom - t.top;
    if (along <= 0 || across <= 0) return;
    auto at = [&](LONG u, LONG v, int role) {
        LONG x, y;
        if (vertical) {
            y = t.top + u;
            x = towardsTop ? t.right - 1 - v : t.left + v;
        } else {
            x = t.left + u;
            y = towardsTop ? t.bottom - 1 - v : t.top + v;
        }
        put(x, y, role);
    };
    LONG point = along / 2;
    LONG body = std::max<LONG>(across - point, 1);
    // Face first: the body and the narrowing point.
    for (LONG v = 0; v < across; ++v) {
        LONG i = v - body;
        LONG lo = v < body ? 0 : i + 1, hi = v < body ? along - 1 : along - 2 - i;
        for (LONG u = lo; u <= hi; ++u) at(u, v, 0);
    }
    // Two rings: the flat edge is light when it faces up or left.
    bool flatLight = !towardsTop;
    for (int ring = 0; ring < 2; ++ring) {
        int light = 1 + 2 * ring, dark = 2 + 2 * ring;
        LONG k = ring;
        for (LONG u = k; u <= along - 1 - k; ++u) at(u, k, flatLight && u < along - 1 - k ? light : dark);
        for (LONG v = k + 1; v < body; ++v) {
            at(k, v, light);
            at(along - 1 - k, v, dark);
        }
        for (LONG i = 0;; ++i) {
            LONG v = body + i, lo = k + i + 1, hi = along - 2 - k - i;
            if (v >= across || lo > hi) break;
            at(hi, v, dark);
            if (lo < hi) at(lo, v, light);
        }
    }
}

// The tick marks, short lines across the channel's axis beside the thumb:
// below (right of) it, above (left of) it with TBS_TOP, on both sides with
// TBS_BOTH; one at each end and one at each tick the control keeps.
void paintTicks(Raster& r, HWND h, const Layout& g, DWORD style) {
    if (style & TBS_NOTICKS) return;
    const ControlState& s = state(h);
    const bool vertical = (style & TBS_VERT) != 0;
    const LONG start = g.channel.left, end = g.channel.right;
    auto at = [&](int64_t pos) { return alongOf(s, start, end, pos); };
    const LONG nearSide = vertical ? g.thumb.left : g.thumb.top, farSide = vertical ? g.thumb.right : g.thumb.bottom;
    auto mark = [&](LONG along) {
        auto put = [&](LONG across) {
            if (vertical)
                r.set(across, along, kTickColour);
            else
                r.set(along, across, kTickColour);
        };
        for (LONG k = 1; k <= kTickLength; ++k) {
            if (!(style & TBS_TOP) || (style & TBS_BOTH)) put(farSide + k);
            if ((style & TBS_TOP) || (style & TBS_BOTH)) put(nearSide - 1 - k);
        }
    };
    mark(at(s.minPos));
    mark(at(s.maxPos));
    const TrackbarTicks ticks = trackbarTicks(h);
    if (ticks.autoCount > 0) {
        const int64_t first = ticks.lo + ticks.step, last = ticks.lo + ticks.step * ticks.autoCount;
        const int64_t span = ticks.hi - ticks.lo, length = end - start;
        if (ticks.step * length <= span) {
            // At least one tick per pixel: neighbouring ticks lie at most a
            // pixel apart, so every pixel from the first to the last has one.
            const LONG a = at(first), b = at(last);
            for (LONG along = std::min(a, b); along <= std::max(a, b); ++along) mark(along);
        } else {
            // Fewer ticks than pixels along the channel.
            for (int64_t k = 1; k <= ticks.autoCount; ++k) mark(at(ticks.lo + k * ticks.step));
        }
    }
    for (int tick : ticks.added) mark(at(tick));
}

}  // namespace

bool TrackbarTicks::at(int64_t index, int64_t* pos) const {
    if (index < 0 || index >= count()) return false;
    // How many inner ticks lie at or before v.
    auto upTo = [&](int64_t v) {
        int64_t automatic = step > 0 && v > lo ? std::min(autoCount, (v - lo) / step) : 0;
        return automatic + (std::upper_bound(added.begin(), added.end(), v) - added.begin());
    };
    // The first position with more than `index` ticks at or before it.
    int64_t a = lo + 1, b = hi - 1;
    while (a < b) {
        int64_t mid = a + (b - a) / 2;
        if (upTo(mid) > index)
            b = mid;
        else
            a = mid + 1;
    }
    *pos = a;
    return true;
}

TrackbarTicks trackbarTicks(HWND h) {
    const ControlState& s = state(h);
    TrackbarTicks t;
    t.lo = std::min(s.minPos, s.maxPos);
    t.hi = std::max(s.minPos, s.maxPos);
    if (styleOf(h) & TBS_AUTOTICKS) {
        t.step = s.ticFreq > 0 ? s.ticFreq : 1;
        t.autoCount = t.hi - t.lo > 1 ? (t.hi - t.lo - 1) / t.step : 0;
    }
    for (int tick : s.tics) {
        bool automatic = t.step > 0 && (tick - t.lo) % t.step == 0;
        if (tick > t.lo && tick < t.hi && !automatic) t.added.push_back(tick);
    }
    std::sort(t.added.begin(), t.added.end());
    t.added.erase(std::unique(t.added.begin(), t.added.end()), t.added.end());
    return t;
}

LRESULT trackbarWithGeometryProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == TBM_GETCHANNELRECT || m == TBM_GETTHUMBRECT) {
        auto* out = reinterpret_cast<RECT*>(l);
        if (!out) return 0;
        Layout g = layout(h);
        *out = m == TBM_GETCHANNELRECT ? g.channel : g.thumb;
        return 0;
    }
    return trackbarProc(h, m, w, l);
}

void paintTrackbar(Raster& r, HWND h, const RECT& box, uint32_t background) {
    DWORD style = styleOf(h);
    r.fill(box, background);
    Layout g = layout(h);
    RECT ch = g.channel;
    if (style & TBS_VERT) ch = RECT{g.channel.top, g.channel.left, g.channel.bottom, g.channel.right};
    r.edge(ch, false);
    paintTicks(r, h, g, style);
    if (style & TBS_NOTHUMB) return;
    if (style & TBS_BOTH) {
        r.fill(g.thumb, kFace);
        r.edge(g.thumb, true);
        return;
    }
    static const uint32_t colours[] = {kFace, kHighlight, kDarkShadow, kFace, kShadow};
    pointedThumb(g.thumb, style, [&](LONG x, LONG y, int role) { r.set(x, y, colours[role]); });
}

}  // namespace framework::detail
