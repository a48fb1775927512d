/*
 * Builds and runs the chain of line stages that turns the device's data into the lines ZD_Read
 * returns. Pipeline::build picks the stages from the line record, and buildFrom links each one to
 * the stage before it. begin runs every init and then every start, and read pulls from the last
 * stage, which pulls through its predecessors down to the device read. A stage takes its
 * LineFormat from the record's device fields, which putFormat can rewrite for the inits that
 * follow. Failures go through stageFailed, which keeps the first failing stage's code in a shared
 * global until begin or read clears it.
 */
#include "scanio/pipeline.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "scanio/device.h"
#include "scanio/records.h"
#include "scanio/state.h"

namespace scanio {

namespace {
// Zero means no stage has failed since the last begin or read.
WORD g_failed = 0;
}  // namespace

WORD lastFailedStage() { return g_failed; }
void setFailedStage(WORD code) { g_failed = code; }

// Only the first failure is recorded, so stages further up the chain that pass an error on do not
// overwrite the stage and error where it began.
DWORD stageFailed(WORD stage, DWORD error) {
    if (!g_failed) {
        g_failed = stage;
        state().status.error = error;
    }
    return ZD_REQUEST_ERROR;
}

LineFormat ScanStage::formatOf(const LineRecord& r) {
    LineFormat f;
    f.type = r.deviceType;
    f.bits = r.deviceBits;
    f.x = r.deviceX;
    f.y = r.deviceY;
    f.lines = r.deviceLines;
    f.bytesPerLine = r.deviceBytesPerLine;
    return f;
}

void ScanStage::putFormat(LineRecord& r, const LineFormat& f) {
    r.deviceType = f.type;
    r.deviceBits = f.bits;
    r.deviceX = f.x;
    r.deviceY = f.y;
    r.deviceLines = f.lines;
    r.deviceBytesPerLine = f.bytesPerLine;
}

DWORD ScanStage::init(LineRecord& r) {
    // in_ and out_ start equal; a stage that changes the format sets its out_ itself.
    in_ = out_ = formatOf(r);
    return 0;
}

// --- line window ------------------------------------------------------------

void LineWindow::reset(ScanStage* source, size_t lineBytes, size_t lines) {
    source_ = source;
    lineBytes_ = lineBytes;
    lines_ = lines;
    first_ = 0;
    // Lines held from an earlier pass are dropped, so the next get pulls from the first line
    // again.
    held_.clear();
}

DWORD LineWindow::get(long k, const BYTE** line) {
    if (lines_ == 0) return stageFailed(STAGE_DEVICE_READ, SE_TOO_MANY_LINES);
    k = std::clamp<long>(k, 0, long(lines_) - 1);
    // Lines before k - 4 are not asked again.
    while (!held_.empty() && first_ < k - 4) {
        held_.erase(held_.begin());
        ++first_;
    }
    while (first_ + long(held_.size()) <= k) {
        std::vector<BYTE> l(lineBytes_);
        DWORD r = source_->pull(l.data(), 1);
        if (r) return r;
        held_.push_back(std::move(l));
    }
    // A line older than the held window cannot be pulled again.
    if (k < first_) return stageFailed(STAGE_DEVICE_READ, SE_TOO_MANY_LINES);
    *line = held_[size_t(k - first_)].data();
    return 0;
}

// --- device read ---------------------------------------------------------------

namespace {

class DeviceReadStage : public ScanStage {
public:
    DeviceReadStage() : ScanStage(STAGE_DEVICE_READ) {}
    DWORD init(LineRecord& r) override {
        ScanStage::init(r);
        delivered_ = 0;
        bufferKb_ = r.bufferKb;
        return 0;
    }
    DWORD start(LineRecord& r) override {
        // A buffer of the asked size cut to whole lines; two smaller sizes are tried before giving up.
        size_t want = (bufferKb_ ? size_t(bufferKb_) : 1024) * 1024;
        size_t line = std::max<size_t>(out_.bytesPerLine, 1);
        for (size_t tries = 0; tries < 3; ++tries, want /= 4) {
            size_t lines = std::max<size_t>(want / line, 1);
            try {
                buffer_.assign(lines * line, 0);
                bufferLines_ = lines;
                r.firstPass = 1;
                return 0;
            } catch (const std::bad_alloc&) {
            }
        }
        return stageFailed(code(), SE_NO_MEMORY);
    }
    DWORD pull(BYTE* out, size_t count) override {
        // Asking past the device's line count is refused before any read.
        if (delivered_ + count > out_.lines) return stageFailed(code(), SE_TOO_MANY_LINES);
        size_t line = out_.bytesPerLine;
        while (count > 0) {
            // Device reads are cut to the buffer's size. Example: 500 lines with a 349-line buffer
            // are read as 349 and then 151.
            size_t n = std::min(count, bufferLines_);
            if (DWORD r = data_.readLines(buffer_.data(), n)) {
                // A readLines failure does not go through stageFailed, so this stage is recorded
                // only when nothing else has been.
                if (!lastFailedStage()) setFailedStage(code());
                return r;
            }
            std::memcpy(out, buffer_.data(), n * line);
            out += n * line;
            count -= n;
            delivered_ += n;
        }
        return 0;
    }
    // Releases the buffer's memory and the device data, not just their contents.
    void end() override {
        buffer_.clear();
        buffer_.shrink_to_fit();
        data_.free();
    }

private:
    DeviceData data_;
    std::vector<BYTE> buffer_;
    size_t bufferLines_ = 1;
    size_t delivered_ = 0;
    WORD bufferKb_ = 0;
};

class InvertStage : public ScanStage {
public:
    InvertStage() : ScanStage(STAGE_INVERT) {}
    DWORD pull(BYTE* out, size_t count) override {
        if (DWORD r = prev_->pull(out, count)) return r;
        // Every bit of the lines from the previous stage is flipped in place, and the format is
        // unchanged.
        for (size_t i = 0; i < count * out_.bytesPerLine; ++i) out[i] = BYTE(~out[i]);
        return 0;
    }
};

class OutputStage : public ScanStage {
public:
    OutputStage() : ScanStage(STAGE_OUTPUT) {}
    // The lines must arrive as the client asked for them: every byte that
    // ZD_Read reports is a byte a stage wrote.
    DWORD init(LineRecord& r) override {
        ScanStage::init(r);
        // Types 0 and 1 are both asked as 1-bit bitmaps, so any bitmap format at 1 bit matches
        // them.
        const bool bitmapAsked = r.type == 0 || r.type == 1;
        const bool sameType = bitmapAsked ? in_.bitmap() : in_.type == r.type;
        const BYTE bitsAsked = bitmapAsked ? 1 : r.bits;
        if (!sameType || in_.bits != bitsAsked || in_.x != r.x || in_.y != r.y || in_.lines != r.lines ||
            in_.bytesPerLine != r.bytesPerLine)
            return stageFailed(code(), SE_WRONG_DATA);
        return 0;
    }
    DWORD pull(BYTE* out, size_t count) override { return prev_->pull(out, count); }
};

}  // namespace

std::unique_ptr<ScanStage> makeDeviceRead() { return std::make_unique<DeviceReadStage>(); }
std::unique_ptr<ScanStage> makeInvert() { return std::make_unique<InvertStage>(); }
std::unique_ptr<ScanStage> makeOutput() { return std::make_unique<OutputStage>(); }

// --- the chain --------------------------------------------------------------------

void Pipeline::build(const LineRecord& r, bool invert) {
    std::vector<std::unique_ptr<ScanStage>> s;
    s.push_back(makeDeviceRead());
    if (invert) s.push_back(makeInvert());
    bool deviceAt300 = r.deviceX == 300 && r.deviceY == 300;
    bool reduce = r.ruling != 0 && !deviceAt300;
    if (reduce) s.push_back(makeReduce());
    if (r.ruling != 0) s.push_back(makeDescreen());
    // Scaled whenever the lines entering the stage are not at the requested
    // resolution: after a reduction they are at 300 dpi, whatever the
    // device scanned at.
    const WORD inX = reduce ? 300 : r.deviceX, inY = reduce ? 300 : r.deviceY;
    if (inX != r.x || inY != r.y) s.push_back(makeScale());
    if (r.ruling != 0) s.push_back(makeSharpen());
    if (r.filterType != 0) s.push_back(makeFilter());
    s.push_back(makeOutput());
    buildFrom(std::move(s));
}

void Pipeline::buildFrom(std::vector<std::unique_ptr<ScanStage>> stages) {
    stages_ = std::move(stages);
    // Each stage pulls from the stage before it; the first stage has no previous stage.
    for (size_t i = 1; i < stages_.size(); ++i) stages_[i]->setPrevious(stages_[i - 1].get());
    begun_ = false;
}

std::vector<WORD> Pipeline::stageCodes() const {
    std::vector<WORD> out;
    for (const auto& s : stages_) out.push_back(s->code());
    return out;
}

DWORD Pipeline::begin(LineRecord& r, WORD* failedStage) {
    setFailedStage(0);
    // Every init runs before any start, front to back, so each init sees the format left in the
    // record by the stages before it.
    r.phase = 0;
    for (auto& s : stages_)
        if (DWORD e = s->init(r)) {
            *failedStage = lastFailedStage() ? lastFailedStage() : s->code();
            return e;
        }
    r.phase = 2;
    for (auto& s : stages_)
        if (DWORD e = s->start(r)) {
            *failedStage = lastFailedStage() ? lastFailedStage() : s->code();
            return e;
        }
    // Set only when every stage succeeded, so a failed begin is retried whole.
    begun_ = true;
    return 0;
}

DWORD Pipeline::read(BYTE* buffer, size_t count, WORD* failedStage) {
    // The failed stage is cleared before the pull; an error with no stage recorded is blamed on
    // the device read.
    setFailedStage(0);
    if (stages_.empty()) return stageFailed(STAGE_OUTPUT, SE_WRONG_STATE);
    DWORD e = stages_.back()->pull(buffer, count);
    if (e) *failedStage = lastFailedStage() ? lastFailedStage() : STAGE_DEVICE_READ;
    return e;
}

// Every stage's end is called, then the pipeline counts as not begun.
void Pipeline::end() {
    for (auto& s : stages_) s->end();
    begun_ = false;
}

}  // namespace scanio
