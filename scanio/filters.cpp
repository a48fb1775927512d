// Neighbourhood stages: descreening, sharpening and the 3 x 3 filters.
// Each works on gray or colour samples (each channel on its own), with
// the first and last lines and pixels standing in for their missing
// neighbours.
#include <algorithm>
#include <cmath>

#include "scanio/pipeline.h"
#include "scanio/records.h"
#include "scanio/samples.h"

namespace scanio {

// Builds 512 blend weights indexed by local contrast, shaped as a Gaussian bump centred at n. The
// bump is narrower on the left than on the right and is wider for a requested resolution above
// 300. Example: ruling 100 gives n = 3800 / 50 = 76, and requestedX 600 gives left 152 and right
// 304. With inputX 300 and deviceX 300, peak = sqrt(300 / 30000) x 5000 = 500, and each entry is
// capped at 255.
std::vector<BYTE> descreenTable(int ruling, int inputX, int deviceX, int requestedX) {
    std::vector<BYTE> t(512, 0);
    // An all-zero table gives W = 0, and the blend in DescreenStage then reduces to (256 x p) >> 8
    // = p, which leaves every sample unchanged.
    if (ruling <= 0 || deviceX <= 0) return t;
    // A ruling of 64 or less centres the bump at the table's top, 255.
    const int n = ruling > 64 ? 3800 / (ruling - 50) : 255;
    const int left = requestedX > 300 ? 2 * n : 2 * n / 3;
    const int right = requestedX > 300 ? 4 * n : 3 * n / 2;
    const int peak = int(std::sqrt(double(inputX) / (double(ruling) * double(deviceX))) * 5000.0);
    bool floor = false;
    for (int i = 0; i < 512; ++i) {
        const int w = i <= n ? left : right;
        // w is 0 only when n is 0 (a ruling above 3850). That case gives a single spike at n and
        // avoids a division by zero.
        double e = w == 0 ? (i == n ? 1.0 : 0.0) : std::exp(-double(i - n) * double(i - n) / (2.0 * w * w));
        int v = std::min(255, int(peak * e + 1.0));
        // Once any entry past the centre drops below peak / 5, that entry and every later one are
        // held at peak / 5, capped at 255.
        if (i > n && (floor || v < peak / 5)) {
            floor = true;
            v = std::min(255, peak / 5);
        }
        t[size_t(i)] = BYTE(v);
    }
    return t;
}

// Interpolates linearly between table points at multiples of 50 dpi up to 300, then grows with a
// square root, capped at 700. Example: x = 120 gives b = 3 and s = (30 x 150 + 20 x 170) / 50 =
// 158. x = 360 gives 100 x (sqrt(1) + 1) = 200.
int sharpenStrength(int x) {
    static const int T[] = {110, 130, 150, 170, 220, 250, 50};
    int s;
    if (x <= 300) {
        int b = std::max(1, (x + 49) / 50);
        b = std::min(b, 6);
        s = ((50 * b - x) * T[b - 1] + (x - 50 * b + 50) * T[b]) / 50;
    } else {
        s = int(100.0 * (std::sqrt((x - 300) / 60.0) + 1.0));
    }
    return std::min(s, 700);
}

namespace {

// Pulls lines from the previous stage through a LineWindow and hands each output line, with
// radius_ lines on each side, to filterLine. rows has 5 slots, so the radius is at most 2.
class NeighbourStage : public ScanStage {
public:
    NeighbourStage(WORD code, int radius) : ScanStage(code), radius_(radius) {}

    DWORD init(LineRecord& r) override {
        ScanStage::init(r);
        if (in_.bitmap()) return stageFailed(code(), SE_WRONG_DATA);
        return prepare(r);
    }
    DWORD start(LineRecord&) override {
        // produced_ is the index of the next output line; the window clamps the lines asked above
        // the first and below the last.
        window_.reset(prev_, in_.bytesPerLine, in_.lines);
        produced_ = 0;
        return 0;
    }
    DWORD pull(BYTE* out, size_t count) override {
        for (size_t i = 0; i < count; ++i, ++produced_) {
            const BYTE* rows[5] = {};
            for (int d = -radius_; d <= radius_; ++d)
                if (DWORD e = window_.get(long(produced_) + d, &rows[d + radius_])) return e;
            // The pointer is offset by radius_, so filterLine can index rows[-radius_] to
            // rows[radius_].
            filterLine(rows + radius_, out + i * out_.bytesPerLine);
        }
        return 0;
    }

protected:
    virtual DWORD prepare(LineRecord&) { return 0; }
    // rows[-radius..radius] are the lines around the current one.
    virtual void filterLine(const BYTE* const* rows, BYTE* out) = 0;

    bool wide() const { return in_.bits > 8; }
    // Sample of pixel x (clamped to the line) of channel c in a line.
    long at(const BYTE* line, long x, size_t c) const {
        long n = long(in_.pixels());
        // Clamping repeats the edge pixel for neighbours that fall off either end of the line.
        x = std::clamp<long>(x, 0, n - 1);
        return long(getSample(line, size_t(x) * in_.channels() + c, wide()));
    }

    int radius_;
    LineWindow window_;
    size_t produced_ = 0;
};

// Blends each sample with the mean of its 12 neighbours, weighted by the table entry for its
// contrast. Example: W = 128, a neighbour mean of 100 and p = 200 give (12800 + 25600) >> 8 = 150.
class DescreenStage : public NeighbourStage {
public:
    DescreenStage() : NeighbourStage(STAGE_DESCREEN, 2) {}

protected:
    DWORD prepare(LineRecord& r) override {
        table_ = descreenTable(r.ruling, in_.x, r.deviceX2, r.x);
        return 0;
    }
    void filterLine(const BYTE* const* rows, BYTE* out) override {
        const long n = long(in_.pixels());
        const size_t ch = in_.channels();
        for (long x = 0; x < n; ++x)
            for (size_t c = 0; c < ch; ++c) {
                long p = at(rows[0], x, c);
                long l = at(rows[0], x - 1, c), rr = at(rows[0], x + 1, c);
                long a = at(rows[-1], x, c), b = at(rows[1], x, c);
                long contrast = std::labs(l - rr) + std::labs(a - b);
                // Samples over 8 bits have their contrast shifted down 8 bits, so they index the
                // same 512-entry table; any larger value is held at 511.
                if (wide()) contrast >>= 8;
                long W = table_[size_t(std::min<long>(contrast, 511))];
                long S = at(rows[-2], x, c) + at(rows[2], x, c) + at(rows[0], x - 2, c) + at(rows[0], x + 2, c) +
                         at(rows[-1], x - 1, c) + at(rows[-1], x + 1, c) + at(rows[1], x - 1, c) +
                         at(rows[1], x + 1, c) + l + rr + a + b;
                long v = (W * S / 12 + (256 - W) * p) >> 8;
                setSample(out, size_t(x) * ch + c, unsigned(clampSample(v, wide())), wide());
            }
    }

private:
    std::vector<BYTE> table_;
};

// The four-neighbour filters: sharpening and types 2 to 6.
class CrossStage : public NeighbourStage {
public:
    // Filters each sample from itself and its four direct neighbours. Type 2 weights the centre as
    // much as the four together, 3 takes the neighbours' mean, and 4 and 5 sharpen. Type 6 adds
    // amount_ / 400 of the difference from the neighbours. A flat area (sum = 4p) comes out
    // unchanged under every type.
    CrossStage(WORD code, int type) : NeighbourStage(code, 1), type_(type) {}

protected:
    DWORD prepare(LineRecord& r) override {
        if (code() == STAGE_SHARPEN) {
            // The type given to the constructor is replaced here: sharpening always uses type 6
            // with a strength from the requested resolution, and the plain filter takes its type
            // and amount from the record.
            type_ = 6;
            amount_ = sharpenStrength(r.x);
        } else {
            type_ = r.filterType;
            amount_ = r.amount;
        }
        return 0;
    }
    void filterLine(const BYTE* const* rows, BYTE* out) override {
        const long n = long(in_.pixels());
        const size_t ch = in_.channels();
        for (long x = 0; x < n; ++x)
            for (size_t c = 0; c < ch; ++c) {
                long p = at(rows[0], x, c);
                long sum = at(rows[0], x - 1, c) + at(rows[0], x + 1, c) + at(rows[-1], x, c) + at(rows[1], x, c);
                long v;
                switch (type_) {
                case 2: v = (sum + 4 * p) >> 3; break;
                case 3: v = sum >> 2; break;
                case 4: v = (16 * p - sum) / 12; break;
                case 5: v = (12 * p - sum) / 8; break;
                // Example: p = 100, a neighbour sum of 360 and amount_ 200 give 100 + 40 x 200 /
                // 400 = 120.
                case 6: v = p + (4 * p - sum) * amount_ / 400; break;
                // Any type outside 2 to 6 passes the sample through unchanged.
                default: v = p; break;
                }
                setSample(out, size_t(x) * ch + c, unsigned(clampSample(v, wide())), wide());
            }
    }

private:
    int type_;
    long amount_ = 0;
};

}  // namespace

std::unique_ptr<ScanStage> makeDescreen() { return std::make_unique<DescreenStage>(); }
std::unique_ptr<ScanStage> makeSharpen() { return std::make_unique<CrossStage>(STAGE_SHARPEN, 6); }
std::unique_ptr<ScanStage> makeFilter() { return std::make_unique<CrossStage>(STAGE_FILTER, 0); }

}  // namespace scanio
