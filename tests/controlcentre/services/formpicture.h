// A Control Form as the scanner sees it once the user has marked it: a
// letter page at 200 dots per inch (layout thousandths of an inch / 5),
// with the form's corner marks, the bars of a form ID and its check value,
// and the boxes the user marked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "controlcentre/services/formlayout.h"
#include "tests/controlcentre/services/monodib.h"

namespace testpictures {

struct FormPicture {
    static constexpr int kDpi = 200;
    static constexpr int kWidth = 1700, kHeight = 2200;

    // One byte per pixel, 1 dark, top row first.
    std::vector<uint8_t> dark = std::vector<uint8_t>(size_t(kWidth) * kHeight, 0);

    void fill(int l, int t, int r, int b) {
        for (int y = std::max(t, 0); y < std::min(b, kHeight); ++y)
            for (int x = std::max(l, 0); x < std::min(r, kWidth); ++x) dark[size_t(y) * kWidth + size_t(x)] = 1;
    }
    // The layout's landmark frame and the bars that carry `id`.
    void printed(const CFormLayout& layout, int id) {
        const int check = 250 - id % 250;
        for (const auto& r : layout.Records()) {
            const tvn::FormRect& q = r->rect;
            if (r->type == tvn::FR_LANDMARK) {
                fill(q.left / 5 - 2, q.top / 5 - 2, q.right / 5 + 2, q.top / 5 + 2);
                fill(q.left / 5 - 2, q.bottom / 5 - 2, q.right / 5 + 2, q.bottom / 5 + 2);
                fill(q.left / 5 - 2, q.top / 5 - 2, q.left / 5 + 2, q.bottom / 5 + 2);
                fill(q.right / 5 - 2, q.top / 5 - 2, q.right / 5 + 2, q.bottom / 5 + 2);
            } else if (r->type == tvn::FR_BARCODE) {
                const int n = r->value;
                if (n < 16 ? (id >> n) & 1 : (check >> (n - 16)) & 1)
                    fill((q.left + 67) / 5, q.top / 5, (q.left + 97) / 5, (q.top + 165) / 5);
            }
        }
    }
    // A box ticked by hand.
    void mark(const CFormRecord& r) {
        const int h = r.rect.bottom - r.rect.top;
        const int top = h > 165 ? r.rect.top + (h - 165) / 2 : r.rect.top;
        fill((r.rect.left + 30) / 5, (top + 30) / 5, (r.rect.left + 140) / 5, (top + 140) / 5);
    }
    // A packed bottom-up 1-bit bitmap, set bits dark.
    HGLOBAL dib() const {
        return monoDib(
            kWidth, kHeight, false, [&](int x, int y) { return dark[size_t(y) * kWidth + size_t(x)] != 0; }, 7874);
    }
};

}  // namespace testpictures
