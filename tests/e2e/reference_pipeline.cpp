/*
 * Drives the imaging pipeline directly and records what reaches the formatter, with the formatter
 * replaced by functions at the end of this file that keep every strip. Pipeline owns its State:
 * page settings, imaging state, formatter record and line buffers. The formatter functions reach
 * the recording only through file-level variables, so each public call first points them at this
 * pipeline's strips. Construction starts the document, and startPage, dumpLine and finishPage run
 * each page. Destruction finishes the document and then clears the recording pointer.
 */
#include "tests/e2e/reference_pipeline.h"

#include <cstring>

#include "driver/core/bandlines.h"
#include "driver/formatter/fcintfc.h"
#include "driver/imaging/pipeline.h"

namespace reference {

namespace {
// The pipeline being fed; the formatter stand-in below records into it.
std::vector<Strip>* g_recording = nullptr;
// Bytes of the plane buffer copied into each recorded strip: the buffer's whole size, set again
// before each call that can output strips.
size_t g_recordedBytes = 0;
// Only its address is used: FCStartDoc stores it in the formatter record and FCEndDoc clears it.
int g_storeMark = 0;
}  // namespace

struct Pipeline::State {
    ImagingPage page{};
    ImagingState imaging{};
    DvDataRec rec{};
    std::vector<BYTE> planes, errors, wide;
    std::u16string doc = u"Direct road";
    std::vector<Strip> strips;
};

Pipeline::Pipeline(const Setup& s) : s_(std::make_unique<State>()) {
    ImagingPage& p = s_->page;
    p.lineWidth = s.landscape ? s.printableHeight : s.printableWidth;
    p.resolution = static_cast<USHORT>(s.resolution);
    p.printMode = static_cast<BYTE>(s.printMode);
    p.halftoneMode = static_cast<BYTE>(s.halftoneMode);
    p.colorMatching = static_cast<BYTE>(s.colorMatching);
    p.configuration = static_cast<SHORT>(s.config);
    p.mediaType = s.mediaType;
    p.brightness = s.brightness;
    p.contrast = s.contrast;
    s_->doc = s.docName;
    p.docName = s_->doc.data();
    // Modes 4 and 5 repeat each pixel 2 or 4 times in dumpLine, so the buffers grow by that
    // factor; at resolution 300 in mode 5 the plane buffer is 9*300*4 = 10800 bytes.
    ULONG widen = s.printMode == 4 ? 2 : (s.printMode == 5 ? 4 : 1);
    // The band set-up's line buffers, the error rows seeded alike.
    s_->planes.assign(9u * p.resolution * widen, 0);
    s_->errors.assign(96u * p.resolution * widen, 0);
    // The error buffer holds 16-bit values, half its byte count; each takes a hotBits entry, and
    // entries of 128 or more are negated, so 200 becomes -200.
    for (size_t i = 0; i < s_->errors.size() / 2; ++i) {
        BYTE h = hotBits[i % 256];
        auto v = static_cast<int16_t>(h >= 128 ? -h : h);
        std::memcpy(s_->errors.data() + 2 * i, &v, 2);
    }
    s_->wide.assign(24u * p.resolution * widen, 0xFF);
    p.planeBuffer = s_->planes.data();
    p.planeBufferSize = static_cast<ULONG>(s_->planes.size());
    p.errorBuffer = s_->errors.data();
    p.errorBufferSize = static_cast<ULONG>(s_->errors.size());
    s_->rec.bitsPerPixel = static_cast<BYTE>(s.bitsPerPixel);
    s_->rec.numPlanes = static_cast<BYTE>(s.config);
    s_->rec.printModeCode = static_cast<BYTE>(s.printModeCode);
    p.formatter = &s_->rec;
    g_recording = &s_->strips;
    g_recordedBytes = s_->planes.size();
    NewDoc(&p, &s_->imaging);
}

Pipeline::~Pipeline() {
    g_recording = &s_->strips;
    FinishDoc(&s_->imaging, &s_->rec);
    g_recording = nullptr;
}

void Pipeline::startPage() {
    g_recording = &s_->strips;
    g_recordedBytes = s_->planes.size();
    NewPage(&s_->page, &s_->imaging);
}

void Pipeline::dumpLine(const std::vector<uint8_t>& rgb, LONG rasterLine) {
    g_recording = &s_->strips;
    g_recordedBytes = s_->planes.size();
    LONG pixels = static_cast<LONG>(rgb.size() / 3);
    LONG first = 0;
    auto white = [&](LONG i) { return rgb[3 * i] == 0xFF && rgb[3 * i + 1] == 0xFF && rgb[3 * i + 2] == 0xFF; };
    while (first < pixels && white(first)) ++first;
    // An all-white line reaches neither the imaging code nor the strips.
    if (first == pixels) return;
    LONG last = pixels - 1;
    while (white(last)) --last;
    const ImagingPage& p = s_->page;
    auto* row = const_cast<BYTE*>(rgb.data());
    if (p.printMode == 4 || p.printMode == 5) {
        LONG k = p.printMode == 4 ? 2 : 4;
        std::vector<BYTE>& w = s_->wide;
        for (LONG i = 0; i <= last; ++i)
            for (LONG c = 0; c < k; ++c) std::memcpy(w.data() + 3 * (k * i + c), row + 3 * i, 3);
        SendLine(&p, &s_->imaging, w.data(), k * first, k * last + k - 1, 2 * rasterLine);
        SendLine(&p, &s_->imaging, w.data(), k * first, k * last + k - 1, 2 * rasterLine + 1);
    } else {
        SendLine(&p, &s_->imaging, row, first, last, rasterLine);
    }
}

void Pipeline::finishPage() {
    g_recording = &s_->strips;
    FinishPage(&s_->imaging, &s_->rec);
}

uint32_t Pipeline::planeBytes() const { return imagingPlaneBytes(&s_->page); }
const std::vector<Strip>& Pipeline::strips() const { return s_->strips; }

}  // namespace reference

// The formatter as the reference pipeline sees it: every strip recorded.
int FCStartDoc(DvDataRec* rec) {
    rec->store = &reference::g_storeMark;
    return 1;
}
int FCStartPage(DvDataRec*) { return 1; }
void FCOutputStrip(DvDataRec*, BYTE* planeBuffer, int32_t line, int32_t firstByte, int32_t endByte) {
    // Strips output while no pipeline is recording, as after destruction, are dropped.
    if (!reference::g_recording) return;
    reference::Strip s{line, firstByte, endByte, {}};
    // The whole plane buffer is kept, not only the bytes from firstByte to endByte.
    s.planes.assign(planeBuffer, planeBuffer + reference::g_recordedBytes);
    reference::g_recording->push_back(std::move(s));
}
void FCEndPage(DvDataRec*) {}
void FCEndDoc(DvDataRec* rec) { rec->store = nullptr; }
