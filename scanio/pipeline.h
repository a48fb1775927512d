// The scan image pipeline: a chain of stages between the device's lines
// and the lines ZD_Read hands out. Command 0x21 builds the chain, the first
// read initialises (phase 0) and starts (phase 2) every stage, each read
// pulls the lines it wants through the chain (phases 3 and 4: every stage
// asks the one before it for the input lines it needs), and command 0x32
// ends it (phase 5).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/wintypes.h"

namespace scanio {

// The sizes and settings passed along the chain. While the chain is
// initialised the device fields describe the data entering the next
// stage; each stage replaces them by the data it puts out.
struct LineRecord {
    BYTE deviceType = 2, deviceBits = 8;
    WORD deviceX = 300, deviceY = 300;
    BYTE type = 2, bits = 8;  // requested
    WORD x = 300, y = 300;
    BYTE threshold = 128;  // line art: a sample above it sets its bit
    BYTE firstPass = 0;
    DWORD deviceLines = 0, deviceBytesPerLine = 0;
    DWORD lines = 0, bytesPerLine = 0;  // what the client receives
    WORD deviceX2 = 300;                // the device's own X resolution
    WORD ruling = 0;                    // descreening ruling (lines per inch), 0 off
    WORD amount = 0;                    // filter 6 amount in percent
    WORD filterType = 0;
    WORD bufferKb = 0;                  // device-read buffer in KB, 0 for 1 MB
    DWORD passLines = 0;
    int phase = 0;
    int next = 0;
};

// Stage codes of the status record.
constexpr WORD STAGE_PARAMETERS = 2;
constexpr WORD STAGE_END = 4;
constexpr WORD STAGE_DEVICE_READ = 5;
constexpr WORD STAGE_REDUCE = 7;
constexpr WORD STAGE_DESCREEN = 8;
constexpr WORD STAGE_SHARPEN = 9;
constexpr WORD STAGE_SCALE = 10;
constexpr WORD STAGE_FILTER = 11;
constexpr WORD STAGE_INVERT = 20;  // not reported: inversion cannot fail
constexpr WORD STAGE_OUTPUT = 21;

// The format of the lines between two stages.
struct LineFormat {
    BYTE type = 2, bits = 8;
    WORD x = 300, y = 300;
    DWORD lines = 0, bytesPerLine = 0;
    bool bitmap() const { return type == 0 || type == 1; }
    size_t channels() const { return type == 6 ? 3 : 1; }
    size_t sampleBytes() const { return bits > 8 ? 2 : 1; }
    size_t pixels() const { return bitmap() ? bytesPerLine * 8 : bytesPerLine / (channels() * sampleBytes()); }
    size_t samples() const { return bitmap() ? bytesPerLine : bytesPerLine / sampleBytes(); }
};

class ScanStage {
public:
    explicit ScanStage(WORD code) : code_(code) {}
    virtual ~ScanStage() = default;
    WORD code() const { return code_; }
    // Phase 0: takes the input format from the record and puts its own output there.
    virtual DWORD init(LineRecord& r);
    // Phase 2: allocates its buffers.
    virtual DWORD start(LineRecord&) { return 0; }
    // Phases 3 and 4: puts count output lines into out, asking the stage
    // before for the input it needs. Every phase answers 0 or an export
    // result (the status record filled through stageFailed).
    virtual DWORD pull(BYTE* out, size_t count) = 0;
    // Phase 5.
    virtual void end() {}

    void setPrevious(ScanStage* p) { prev_ = p; }
    const LineFormat& input() const { return in_; }
    const LineFormat& output() const { return out_; }

protected:
    static LineFormat formatOf(const LineRecord& r);
    static void putFormat(LineRecord& r, const LineFormat& f);
    ScanStage* prev_ = nullptr;
    LineFormat in_, out_;

private:
    WORD code_;
};

// Holds the input lines a neighbourhood stage looks at, pulled one by one
// from the stage before; lines outside the image repeat the first or last.
class LineWindow {
public:
    void reset(ScanStage* source, size_t lineBytes, size_t lines);
    // Line k (clamped to the image); lines are asked in non-decreasing order of k - radius.
    DWORD get(long k, const BYTE** line);

private:
    ScanStage* source_ = nullptr;
    size_t lineBytes_ = 0, lines_ = 0;
    long first_ = 0;  // index of held_[0]
    std::vector<std::vector<BYTE>> held_;
};

// Stages of the chain.
std::unique_ptr<ScanStage> makeDeviceRead();
std::unique_ptr<ScanStage> makeInvert();
std::unique_ptr<ScanStage> makeReduce();
std::unique_ptr<ScanStage> makeDescreen();
std::unique_ptr<ScanStage> makeScale();
std::unique_ptr<ScanStage> makeSharpen();
std::unique_ptr<ScanStage> makeFilter();
std::unique_ptr<ScanStage> makeOutput();

// Weight table of the descreening stage for a ruling, the X resolution of
// the lines entering it, the device's X resolution and the requested X resolution.
std::vector<BYTE> descreenTable(int ruling, int inputX, int deviceX, int requestedX);

// Sharpening strength in percent for a requested X resolution.
int sharpenStrength(int x);

class Pipeline {
public:
    // Adds the stages the record's settings need, in chain order.
    void build(const LineRecord& r, bool invert);
    // Builds from explicit stages (tests).
    void buildFrom(std::vector<std::unique_ptr<ScanStage>> stages);
    std::vector<WORD> stageCodes() const;
    // Phases 0 and 2 through every stage; on failure *failedStage is its code.
    DWORD begin(LineRecord& r, WORD* failedStage);
    // Lines into the caller's buffer: count whole output lines.
    DWORD read(BYTE* buffer, size_t count, WORD* failedStage);
    void end();
    bool begun() const { return begun_; }

private:
    std::vector<std::unique_ptr<ScanStage>> stages_;
    bool begun_ = false;
};

// The stage that failed first in this call (its code), for the status record.
WORD lastFailedStage();
void setFailedStage(WORD code);

// A stage's failure: records the stage and the status record's error code
// (first failure wins); answers the export result 1.
DWORD stageFailed(WORD stage, DWORD error);

}  // namespace scanio
