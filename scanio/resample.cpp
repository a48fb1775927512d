// Reduction to 300 dpi and scaling to the requested resolution: a
// separable resampler. Each input line is resampled across first, then
// lines are combined down. Enlarging interpolates linearly between two
// neighbouring samples with integer weights; reducing is a box filter on
// the exact overlaps of input and output samples.
#include <algorithm>
#include <map>

#include "platform/base/clock.h"
#include "scanio/pipeline.h"
#include "scanio/records.h"
#include "scanio/samples.h"

namespace scanio {

namespace {

using Sums = std::vector<uint64_t>;

class ResampleStage : public ScanStage {
public:
    explicit ResampleStage(bool reduce) : ScanStage(reduce ? STAGE_REDUCE : STAGE_SCALE), reduce_(reduce) {}

    DWORD init(LineRecord& r) override {
        in_ = formatOf(r);
        // The scale stage answers SE_SCALE_TWICE when it is initialised a second time before end()
        // clears initialised_; the reduce stage skips this check.
        if (!reduce_ && initialised_) return stageFailed(code(), SE_SCALE_TWICE);
        // Both stages resample samples, so packed line art or halftone input is refused, and a
        // zero resolution would leave the ratios below without a denominator.
        if (in_.bitmap() || in_.x == 0 || in_.y == 0) return stageFailed(code(), SE_WRONG_DATA);
        out_ = in_;
        const size_t perPixel = in_.channels() * in_.sampleBytes();
        // The client's width in pixels, e.g. 1800 bytes of 16-bit colour (6 bytes per pixel) gives
        // 300.
        const size_t clientPixels = r.bytesPerLine / perPixel;
        if (reduce_) {
            // The device's lines at 300 dpi; a direction the client wants at 300 takes the client's size.
            if (in_.x < 300 || in_.y < 300) return stageFailed(code(), SE_WRONG_DATA);
            out_.x = out_.y = 300;
            // A direction already at 300 dpi for the client takes the client's own size; otherwise
            // the device width is scaled, e.g. 2400 pixels at 600 dpi become 2400 * 300 / 600 =
            // 1200.
            size_t pixels = r.x == 300 ? clientPixels : in_.pixels() * 300 / in_.x;
            out_.lines = r.y == 300 ? r.lines : DWORD(in_.lines * 300 / in_.y);
            out_.bytesPerLine = DWORD(pixels * perPixel);
        } else {
            out_.x = r.x;
            out_.y = r.y;
            out_.lines = r.lines;
            out_.bytesPerLine = r.bytesPerLine;
            // Only this path yields bitmap output; the 8-bit gray input is thresholded in line()
            // against threshold_.
            if (r.type == TYPE_LINEART || r.type == TYPE_HALFTONE) {
                // Gray scanned for a line-art request: thresholded to bits here.
                if (in_.type != TYPE_GRAY || in_.bits != 8) return stageFailed(code(), SE_WRONG_DATA);
                out_.type = r.type;
                out_.bits = 1;
                threshold_ = r.threshold;
            }
        }
        initialised_ = true;
        // The record now describes this stage's output, which the next stage's init reads as its
        // input.
        putFormat(r, out_);
        return 0;
    }

    DWORD start(LineRecord&) override {
        startTicks_ = GetTickCount();
        // The window reads input lines forward only, so across() keeps recent resampled lines in
        // cache_ for reuse.
        window_.reset(prev_, in_.bytesPerLine, in_.lines);
        produced_ = 0;
        vPair_ = 0;
        // The vertical weight starts half an input step in, matching the horizontal start w = ri /
        // 2 in across().
        vWeight_ = in_.y / 2;
        cache_.clear();
        return 0;
    }

    DWORD pull(BYTE* out, size_t count) override {
        for (size_t i = 0; i < count; ++i)
            if (DWORD e = line(out + i * out_.bytesPerLine)) return e;
        return 0;
    }

    void end() override {
        // Clearing initialised_ lets the scale stage be initialised again for the next scan.
        elapsed_ = GetTickCount() - startTicks_;  // measured, not used further
        cache_.clear();
        initialised_ = false;
    }

private:
    bool wide() const { return in_.bits > 8; }
    // 10- and 12-bit samples sit in 16-bit words and are shifted down before summing and back up
    // on write, e.g. 12 bits gives a shift of 4.
    unsigned shift() const { return wide() ? unsigned(16 - std::min<int>(in_.bits, 16)) : 0u; }
    // A bitmap output line holds 8 pixels per byte, each a single gray sample.
    size_t outPixels() const { return out_.bitmap() ? size_t(out_.bytesPerLine) * 8 : out_.pixels(); }

    // Input line s resampled across; *divisor is what its sums still need dividing by.
    DWORD across(long s, const Sums** sums, uint64_t* divisor) {
        const uint64_t ri = in_.x, ro = out_.x;
        *divisor = ro < ri ? ri : 1;
        auto hit = cache_.find(s);
        if (hit != cache_.end()) {
            *sums = &hit->second;
            return 0;
        }
        const BYTE* line = nullptr;
        if (DWORD e = window_.get(s, &line)) return e;
        const size_t ch = in_.channels(), nIn = in_.pixels(), nOut = outPixels();
        auto v = [&](size_t j, size_t c) -> uint64_t {
            // Indexes past the last input pixel repeat it, so interpolation at the right edge
            // reads p + 1 safely.
            j = std::min(j, nIn ? nIn - 1 : 0);
            return getSample(line, j * ch + c, wide()) >> shift();
        };
        Sums h(nOut * ch, 0);
        for (size_t c = 0; c < ch; ++c) {
            // Box filter in units where output o spans [o*ri, (o+1)*ri) and input j spans [j*ro,
            // (j+1)*ro); e.g. ri 600, ro 300: output o sums 300*v(2o) + 300*v(2o+1), later divided
            // by 600.
            if (ro < ri) {
                for (size_t o = 0; o < nOut; ++o) {
                    uint64_t a = o * ri, b = (o + 1) * ri, sum = 0;
                    for (uint64_t j = a / ro; j * ro < b; ++j) {
                        uint64_t lo = std::max(a, j * ro), hi = std::min(b, (j + 1) * ro);
                        sum += (hi - lo) * v(size_t(j), c);
                    }
                    h[o * ch + c] = sum;
                }
            } else if (ro > ri) {
                // Linear enlargement, e.g. ri 300, ro 600: output 0 is (450*v0 + 150*v1)/600, w
                // becomes 450, output 1 is (150*v0 + 450*v1)/600, then w wraps to 150 and p
                // advances.
                uint64_t w = ri / 2;
                size_t p = 0;
                for (size_t o = 0; o < nOut; ++o) {
                    h[o * ch + c] = ((ro - w) * v(p, c) + w * v(p + 1, c)) / ro;
                    w += ri;
                    while (w >= ro) {
                        w -= ro;
                        ++p;
                    }
                }
            } else {
                for (size_t o = 0; o < nOut; ++o) h[o * ch + c] = v(o, c);
            }
        }
        // Lines well behind the one asked are not needed again.
        while (!cache_.empty() && cache_.begin()->first < s - 2) cache_.erase(cache_.begin());
        *sums = &cache_.emplace(s, std::move(h)).first->second;
        return 0;
    }

    DWORD line(BYTE* out) {
        const uint64_t ri = in_.y, ro = out_.y;
        const size_t ch = in_.channels(), n = outPixels() * ch;
        std::vector<uint64_t> result(n, 0);
        const Sums* a = nullptr;
        uint64_t div = 1;
        const bool grows = out_.x > in_.x;
        if (ro < ri) {
            // Vertical box filter over input lines, in the same overlap units as the horizontal
            // one; dividing by div * ri removes both weightings at once.
            uint64_t lo0 = produced_ * ri, hi0 = (produced_ + 1) * ri;
            for (uint64_t s = lo0 / ro; s * ro < hi0; ++s) {
                if (DWORD e = across(long(s), &a, &div)) return e;
                uint64_t units = std::min(hi0, (s + 1) * ro) - std::max(lo0, s * ro);
                for (size_t i = 0; i < n; ++i) result[i] += units * (*a)[i];
            }
            for (size_t i = 0; i < n; ++i) result[i] /= div * ri;
        } else if (ro > ri || grows) {
            // Linear between two held lines; with equal vertical resolutions
            // (the width growing) every line is the mean of two neighbours.
            const Sums* b = nullptr;
            uint64_t divB = 1;
            // vPair_ and vWeight_ follow the same stepping as the horizontal enlargement, one
            // output line per call.
            if (DWORD e = across(long(vPair_), &a, &div)) return e;
            Sums first = *a;
            if (DWORD e = across(long(vPair_ + 1), &b, &divB)) return e;
            for (size_t i = 0; i < n; ++i)
                result[i] = ((ro - vWeight_) * (first[i] / div) + vWeight_ * ((*b)[i] / divB)) / ro;
            vWeight_ += ri;
            while (vWeight_ >= ro) {
                vWeight_ -= ro;
                ++vPair_;
            }
        } else {
            if (DWORD e = across(long(produced_), &a, &div)) return e;
            for (size_t i = 0; i < n; ++i) result[i] = (*a)[i] / div;
        }
        ++produced_;
        // Bits are set most significant first; pixels past n stay 0.
        if (out_.bitmap()) {
            std::fill(out, out + out_.bytesPerLine, 0);
            for (size_t i = 0; i < n && i / 8 < out_.bytesPerLine; ++i)
                if (result[i] > threshold_) out[i / 8] |= BYTE(0x80 >> (i % 8));
            return 0;
        }
        // Results are shifted back to the sample's position in its 16-bit word.
        for (size_t i = 0; i < n; ++i) setSample(out, i, unsigned(result[i] << shift()), wide());
        return 0;
    }

    bool reduce_;
    bool initialised_ = false;
    BYTE threshold_ = 128;
    LineWindow window_;
    std::map<long, Sums> cache_;
    uint64_t produced_ = 0, vPair_ = 0, vWeight_ = 0;
    DWORD startTicks_ = 0, elapsed_ = 0;
};

}  // namespace

std::unique_ptr<ScanStage> makeReduce() { return std::make_unique<ResampleStage>(true); }
std::unique_ptr<ScanStage> makeScale() { return std::make_unique<ResampleStage>(false); }

}  // namespace scanio
