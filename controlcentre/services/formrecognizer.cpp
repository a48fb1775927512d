// Recognition of a scanned Control Form: landmarks, box mapping, darkness
// and the choice of marks.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "controlcentre/services/formlayout.h"
#include "controlcentre/services/formrecognizer.h"
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/registrykey.h"
#include "platform/base/byteorder.h"
#include "platform/framework/paint.h"
#include "platform/ipc/globalmem.h"

namespace {

constexpr size_t kHeaderSize = 40;
constexpr size_t kColourTable = 8;  // exactly two entries
constexpr int kBoxSide = 165;       // a check box's measured square, thousandths of an inch
constexpr int kMarkThreshold = 10;  // percent; a box must be darker than this


// The square a check box or bar is measured in: its top moved down to
// centre 165 in a taller rectangle (in 64 bits: a rectangle's height may
// not fit 32).
long long squareTop(const CFormRecord& r) {
    const long long h = (long long)r.rect.bottom - r.rect.top;
    return h > kBoxSide ? r.rect.top + (h - kBoxSide) / 2 : r.rect.top;
}

}  // namespace

void CFormRecognizer::SetLayout(CFormLayout* layout) {
    layout_ = layout;
    rows_ = nullptr;
    width_ = height_ = 0;
    rowBytes_ = 0;
    hasReference_ = false;
    refLeft_ = refTop_ = refRight_ = refBottom_ = 0;
    if (!layout_) return;
    const auto& marks = layout_->RecordsOf(tvn::FR_LANDMARK);
    if (!marks.empty()) {
        const tvn::FormRect& r = marks.front()->rect;
        refLeft_ = r.left, refTop_ = r.top, refRight_ = r.right, refBottom_ = r.bottom;
        hasReference_ = true;
    }
}

bool CFormRecognizer::IsDark(int x, int y) const {
    if (!rows_ || x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    // Rows are stored bottom row first.
    const BYTE* row = rows_ + size_t(height_ - 1 - y) * rowBytes_;
    bool set = (row[size_t(x) >> 3] >> (7 - (x & 7))) & 1;
    // A set bit is white when colour entry 0 is black, else a clear bit is.
    return entry0Black_ ? !set : set;
}

int CFormRecognizer::Recognize(const BYTE* bytes, size_t size) {
    rows_ = nullptr;
    // Without corner marks in the layout nothing can be placed on the picture.
    if (!layout_ || !hasReference_ || refRight_ <= refLeft_ || refBottom_ <= refTop_) return 1;
    if (!bytes || size < kHeaderSize + kColourTable) return 1;
    const uint32_t headerSize = getU32(bytes);
    const int32_t width = int32_t(getU32(bytes + 4));
    const int32_t height = int32_t(getU32(bytes + 8));
    const uint16_t bitCount = getU16(bytes + 14);
    const uint32_t compression = getU32(bytes + 16);
    const uint32_t imageSize = getU32(bytes + 20);
    // Only what a black-and-white scan gives: an uncompressed bottom-up
    // 1-bit picture behind a 40-byte header.
    if (headerSize != kHeaderSize || bitCount != 1 || compression != 0 || width <= 0 || height <= 0 ||
        width > 1000000 || height > 1000000)
        return 1;
    const BYTE* entry0 = bytes + kHeaderSize;  // blue, green, red, reserved
    entry0Black_ = entry0[0] == 0 && entry0[1] == 0 && entry0[2] == 0;
    size_t rowBits = 0;
    if (imageSize != 0)
        rowBits = size_t(imageSize / uint32_t(height)) * 8;
    else
        rowBits = (size_t(width) + 31) / 32 * 32;
    const size_t rowBytes = rowBits / 8;
    const size_t available = size - kHeaderSize - kColourTable;
    // A row must hold the width, and all rows must be there.
    if (rowBits < size_t(width) || rowBytes == 0 || available / rowBytes < size_t(height)) return 1;
    rows_ = bytes + kHeaderSize + kColourTable;
    rowBytes_ = rowBytes;
    width_ = width;
    height_ = height;

    int result = 1;
    if (FindLandmarks()) {
        MapBoxes();
        for (const auto& r : layout_->Records()) {
            if (r->IsCheckBox())
                MeasureBox(*r);
            else if (r->type == tvn::FR_FAXNOTE)
                noteArea_ = r->pictureRect;
        }
        SelectMarks();
        SaveParsedImage();
        result = 0;
    }
    return result;
}

bool CFormRecognizer::landmarkTest(int x, int y, int sx, int sy) const {
    if (!IsDark(x, y)) return false;
    int dark = 0;
    for (int k = 0; k < 30; ++k) dark += IsDark(x + k * sx, y) + IsDark(x + k * sx, y + sy);
    if (dark <= 53) return false;
    dark = 0;
    for (int k = 0; k < 30; ++k) dark += IsDark(x, y + k * sy) + IsDark(x + sx, y + k * sy);
    if (dark <= 53) return false;
    int white = 0;
    for (int k = 0; k < 15; ++k) white += !IsDark(x - k * sx, y) + !IsDark(x - k * sx, y + sy);
    if (white <= 21) return false;
    white = 0;
    for (int k = 0; k < 15; ++k) white += !IsDark(x, y - k * sy) + !IsDark(x + sx, y - k * sy);
    return white > 21;
}

bool CFormRecognizer::FindLandmarks() {
    const int starts[4][4] = {{0, 0, 1, 1},
                              {width_ - 1, 0, -1, 1},
                              {0, height_ - 1, 1, -1},
                              {width_ - 1, height_ - 1, -1, -1}};
    int count = 0;
    for (int c = 0; c < 4; ++c) {
        landmarks_[c] = Point{};
        found_[c] = false;
        const int x0 = starts[c][0], y0 = starts[c][1], sx = starts[c][2], sy = starts[c][3];
        for (int x = x0; std::abs(x - x0) < 200 && !found_[c]; x += sx) {
            for (int y = y0; std::abs(y - y0) < 300; y += sy) {
                if (landmarkTest(x, y, sx, sy)) {
                    landmarks_[c] = Point{x + 3 * sx, y + 3 * sy};
                    found_[c] = true;
                    break;
                }
            }
        }
        count += found_[c];
    }
    if (count == 3) {
        // The mapping uses top-left, top-right and bottom-left: a missing one
        // of them is completed from the other three (the corners of the
        // landmark rectangle form a parallelogram).
        const Point& tl = landmarks_[TopLeft];
        const Point& tr = landmarks_[TopRight];
        const Point& bl = landmarks_[BottomLeft];
        const Point& br = landmarks_[BottomRight];
        if (!found_[TopLeft]) landmarks_[TopLeft] = Point{tr.x + bl.x - br.x, tr.y + bl.y - br.y};
        if (!found_[TopRight]) landmarks_[TopRight] = Point{tl.x + br.x - bl.x, tl.y + br.y - bl.y};
        if (!found_[BottomLeft]) landmarks_[BottomLeft] = Point{tl.x + br.x - tr.x, tl.y + br.y - tr.y};
    }
    return count >= 3;
}

void CFormRecognizer::MapPoint(long long X, long long Y, int& x, int& y) const {
    const Point& tl = landmarks_[TopLeft];
    const Point& tr = landmarks_[TopRight];
    const Point& bl = landmarks_[BottomLeft];
    // Differences in double: landmarks lie in the picture, layout values
    // anywhere in 32 bits.
    const double downX = double(bl.x) - tl.x, downY = double(bl.y) - tl.y;
    const double acrossX = double(tr.x) - tl.x, acrossY = double(tr.y) - tl.y;
    const double v = std::hypot(downX, downY);
    const double h = std::hypot(acrossX, acrossY);
    const double refHeight = double(refBottom_) - refTop_, refWidth = double(refRight_) - refLeft_;
    // A degenerate reference (no landmark record, or landmarks on one
    // point) maps to the top-left landmark instead of dividing by zero.
    if (v == 0 || h == 0 || refHeight == 0 || refWidth == 0) {
        x = tl.x, y = tl.y;
        return;
    }
    const double A = v / refHeight * (double(Y) - refTop_);
    const double C = h / refWidth * (double(X) - refLeft_);
    // Far off the picture stays far off, within int.
    auto clampInt = [](double d) {
        if (!(d > -1e9)) return -1000000000;
        if (!(d < 1e9)) return 1000000000;
        return int(std::trunc(d));
    };
    x = clampInt(tl.x + downX / v * A + C);
    y = clampInt(tl.y + A + C * acrossY / h);
}

void CFormRecognizer::MapBoxes() {
    for (const auto& r : layout_->Records()) {
        tvn::FormRect& p = r->pictureRect;
        if (r->IsCheckBox()) {
            const long long top = squareTop(*r);
            MapPoint(r->rect.left, top, p.left, p.top);
            MapPoint((long long)r->rect.left + kBoxSide, top + kBoxSide, p.right, p.bottom);
        } else if (r->type == tvn::FR_FAXNOTE) {
            MapPoint(r->rect.left, r->rect.top, p.left, p.top);
            MapPoint(r->rect.right, r->rect.bottom, p.right, p.bottom);
        }
    }
}

void CFormRecognizer::MeasureBox(CFormRecord& record) const {
    const tvn::FormRect& p = record.pictureRect;
    record.marked = false;
    record.darkness = 0;
    const long long area = (long long)(p.right - p.left) * (long long)(p.bottom - p.top);
    if (p.right <= p.left || p.bottom <= p.top || area <= 0) return;
    // Only the part inside the picture is counted (outside is not dark).
    const int x0 = std::max(p.left, 0), x1 = std::min(p.right, width_);
    const int y0 = std::max(p.top, 0), y1 = std::min(p.bottom, height_);
    long long dark = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) dark += IsDark(x, y);
    record.darkness = int(dark * 100 / area);
}

void CFormRecognizer::SelectMarks() {
    for (int type = 0; type < tvn::kFormRecordTypes; ++type) {
        const auto& list = layout_->RecordsOf(type);
        if (type == tvn::FR_FAXTO || type == tvn::FR_BARCODE) {
            for (CFormRecord* r : list) r->marked = r->darkness > kMarkThreshold;
            continue;
        }
        if (!tvn::isCheckBoxType(type)) continue;
        CFormRecord* darkest = nullptr;
        for (CFormRecord* r : list) {
            r->marked = false;
            if (!darkest || r->darkness > darkest->darkness) darkest = r;
        }
        if (darkest && darkest->darkness > kMarkThreshold) darkest->marked = true;
    }
}

// The diagnostic picture, only with the "Debug" setting: the scanned picture
// in 24 bits with, in red, the landmarks joined, every box's and the note
// area's rectangle, and the diagonals of every marked box.
void CFormRecognizer::SaveParsedImage() const {
    CSettingsKey key;
    DWORD debug = 0;
    if (!key.Open("Debug") || !key.GetDWord("ControlForm", debug) || debug == 0 || !rows_) return;
    const size_t stride = (size_t(width_) * 3 + 3) & ~size_t(3);
    HGLOBAL h = GlobalAlloc(GHND, 40 + stride * size_t(height_));
    BYTE* b = h ? static_cast<BYTE*>(GlobalLock(h)) : nullptr;
    if (!b) {
        if (h) GlobalFree(h);
        return;
    }
    const uint32_t header[] = {40, uint32_t(width_), uint32_t(height_), 1 | (24u << 16), 0,
                               uint32_t(stride * size_t(height_)), 7874, 7874, 0, 0};
    for (int k = 0; k < 10; ++k)
        for (int i = 0; i < 4; ++i) b[k * 4 + i] = BYTE(header[k] >> (8 * i));
    BYTE* px = b + 40;
    auto put = [&](int x, int y, BYTE r, BYTE g, BYTE bl) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        BYTE* p = px + size_t(height_ - 1 - y) * stride + size_t(x) * 3;
        p[0] = bl, p[1] = g, p[2] = r;
    };
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const BYTE v = IsDark(x, y) ? 0 : 255;
            put(x, y, v, v, v);
        }
    auto line = [&](int x0, int y0, int x1, int y1) {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int k = 0; k <= steps && k <= 100000; ++k) {
            const long long t = steps ? k : 0, n = steps ? steps : 1;
            put(int(x0 + (x1 - x0) * t / n), int(y0 + (y1 - y0) * t / n), 255, 0, 0);
        }
    };
    auto box = [&](const tvn::FormRect& r) {
        line(r.left, r.top, r.right, r.top);
        line(r.right, r.top, r.right, r.bottom);
        line(r.right, r.bottom, r.left, r.bottom);
        line(r.left, r.bottom, r.left, r.top);
    };
    // Text in red with its top-left corner at (x, y): drawn in black on a
    // small white bitmap by the drawing context, then every inked pixel put.
    HDC textDc = paint::CreateCompatibleDC(0);
    auto text = [&](int x, int y, const std::string& s) {
        if (!textDc) return;
        SIZE size{};
        if (!paint::GetTextExtentPoint32A(textDc, s.c_str(), int(s.size()), &size) || size.cx <= 0 || size.cy <= 0)
            return;
        HBITMAP bits = paint::CreateBitmap(size.cx, size.cy, 1, 32, nullptr);
        if (!bits) return;
        HGDIOBJ old = paint::SelectObject(textDc, bits);
        paint::PatBlt(textDc, 0, 0, size.cx, size.cy, WHITENESS);
        paint::SetBkMode(textDc, TRANSPARENT);
        paint::SetTextColor(textDc, RGB(0, 0, 0));
        paint::TextOutA(textDc, 0, 0, s.c_str(), int(s.size()));
        for (int ty = 0; ty < size.cy; ++ty)
            for (int tx = 0; tx < size.cx; ++tx)
                if (paint::GetPixel(textDc, tx, ty) != RGB(255, 255, 255)) put(x + tx, y + ty, 255, 0, 0);
        paint::SelectObject(textDc, old);
        paint::DeleteObject(bits);
    };
    const Point* m = landmarks_;
    line(m[TopLeft].x, m[TopLeft].y, m[TopRight].x, m[TopRight].y);
    line(m[TopRight].x, m[TopRight].y, m[BottomRight].x, m[BottomRight].y);
    line(m[BottomRight].x, m[BottomRight].y, m[BottomLeft].x, m[BottomLeft].y);
    line(m[BottomLeft].x, m[BottomLeft].y, m[TopLeft].x, m[TopLeft].y);
    for (const auto& r : layout_->Records()) {
        if (r->IsCheckBox()) {
            box(r->pictureRect);
            text(r->pictureRect.left, r->pictureRect.bottom + 1, std::to_string(r->darkness) + "%");
            if (r->marked) {
                line(r->pictureRect.left, r->pictureRect.top, r->pictureRect.right, r->pictureRect.bottom);
                line(r->pictureRect.right, r->pictureRect.top, r->pictureRect.left, r->pictureRect.bottom);
            }
        } else if (r->type == tvn::FR_FAXNOTE) {
            box(r->pictureRect);
        }
    }
    if (textDc) paint::DeleteDC(textDc);
    GlobalUnlock(h);
    // A failure to write the diagnostic file is not reported.
    CMFPServices::SaveImageFile(h, "c:\\Windows\\Desktop\\Parsed Form.bmp", 0, -1);
    GlobalFree(h);
}
