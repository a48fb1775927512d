// A small harness that runs pages through the formatter with a captured
// printer output, and the geometry the decoder needs for the job.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "driver/formatter/fcintfc.h"
#include "tests/driver/formatter/capture.h"
#include "tools/cmdstream/cmdstream_decoder.h"

struct JobSettings {
    int numPlanes = 1;
    int printModeCode = 2;
    int mediaCode = 0;
    int alignB = 8;
    int bitsPerPixel = 1;
    int pageClass = 0;
    int paperCode = 255;
    int sheetFeeder = 1;
    int leftMargin = 0;
    int topMargin = 40;
    int envelopeOption = 0;
    int width = 2400;  // the record's line width
};

// One page of input: per input line, per caller plane (in the caller's
// layout), bytesPerLine bytes.
struct PageImage {
    int bytesPerLine = 0;
    int callerPlanes = 0;
    int lines = 0;
    std::vector<uint8_t> data;  // [line][plane][byte]
    uint8_t* row(int line, int plane) {
        return data.data() + (size_t(line) * callerPlanes + plane) * bytesPerLine;
    }
    bool dot(int line, int plane, int x) const {
        return (data[(size_t(line) * callerPlanes + plane) * bytesPerLine + x / 8] >> (7 - x % 8)) & 1;
    }
    void set(int line, int plane, int x) {
        data[(size_t(line) * callerPlanes + plane) * bytesPerLine + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
};

int resolutionModeOf(int printModeCode);
int hFactorOf(int mode);
int callerPlaneCount(const JobSettings& j);
PageImage blankPage(const JobSettings& j, int lines);

DvDataRec makeRecord(const JobSettings& j, CaptureDevice* dev);

// Sends the page's lines (inked lines only, with their spans).
void sendPage(DvDataRec* rec, PageImage& page);

// The job's geometry for the decoder.
cmdstream::RenderParams renderParams(const JobSettings& j, int height);

// The caller's plane (one bit per pixel) that a sheet's plane prints: the
// photo pen's banks print the caller's light cyan, light magenta and black
// planes as black, light cyan and light magenta; the drop counters come in
// the caller's order.
int callerPlaneOf(int config, int plane);

// The planes the printer should show: [plane][rasterLine * width + x] (0/1),
// in working-configuration planes, with the formatter's ink conversions.
std::vector<std::vector<uint8_t>> expectedPlanes(const JobSettings& j, const PageImage& page, int width,
                                                 int height);

struct Result {
    cmdstream::Stream stream;
    std::vector<uint32_t> ink;  // per page, six counts
};

// Runs one job of the given pages through the formatter and decodes the
// stream.
Result runJob(const JobSettings& j, std::vector<PageImage>& pages);
std::string describe(const JobSettings& j);

// Finds the one vertical offset at which the decoded sheet equals the
// expected planes (every dot once for one bit per pixel); keep receives the
// registered picture.
bool registers(const JobSettings& j, const cmdstream::Stream& s, int sheet, const PageImage& page,
               std::string& why, cmdstream::Planes* keep = nullptr, bool trackPasses = false);

PageImage randomDots(const JobSettings& j, int lines, unsigned seed, int perLine);
