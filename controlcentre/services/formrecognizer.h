// Reading a scanned Control Form: the corner landmarks found in the
// picture, every box of the layout mapped into it and measured, the marks
// chosen. The picture is a packed 1-bit device-independent bitmap (40-byte
// header, two colour entries, rows bottom row first); every count and
// coordinate is checked against the bytes really there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "controlcentre/services/formrecord.h"
#include "platform/base/wintypes.h"

class CFormLayout;
class CFormRecord;

class CFormRecognizer {
public:
    CFormRecognizer() = default;
    virtual ~CFormRecognizer() = default;

    // Keeps the layout, forgets any picture, and takes the first "LANDMARK"
    // record's rectangle as the reference rectangle.
    void SetLayout(CFormLayout* layout);
    // 0 success, 1 the picture is not a usable bitmap or the landmarks were
    // not found. `bytes` is the locked packed bitmap of `size` bytes.
    int Recognize(const BYTE* bytes, size_t size);

    bool FindLandmarks();
    void MapBoxes();
    void MeasureBox(CFormRecord& record) const;
    void SelectMarks();
    void SaveParsedImage() const;

    // A layout point (thousandths of an inch) in the picture; a point far
    // off the picture stays off it, within 10^9.
    void MapPoint(long long X, long long Y, int& x, int& y) const;
    bool IsDark(int x, int y) const;

    struct Point {
        int x = 0;
        int y = 0;
    };
    enum Corner { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };
    const Point& Landmark(int corner) const { return landmarks_[corner]; }
    bool Found(int corner) const { return found_[corner]; }
    const tvn::FormRect& NoteArea() const { return noteArea_; }
    bool HasReference() const { return hasReference_; }

private:
    bool landmarkTest(int x, int y, int sx, int sy) const;

    CFormLayout* layout_ = nullptr;
    // The picture of the current recognition.
    const BYTE* rows_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    size_t rowBytes_ = 0;
    // The reference rectangle in layout units.
    int refLeft_ = 0, refTop_ = 0, refRight_ = 0, refBottom_ = 0;
    bool hasReference_ = false;
    Point landmarks_[4];
    bool found_[4] = {false, false, false, false};
    tvn::FormRect noteArea_;  // picture pixels
    bool entry0Black_ = false;
};
