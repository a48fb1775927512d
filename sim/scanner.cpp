/*
 * Simulates the device's scanner: it answers scanner commands from a configurable setup and builds
 * image data by sampling a picture laid on the glass. A window command fixes the sample positions
 * and the line size and starts a scan. Data-status polls then report busy a set number of times,
 * build the next block of lines and announce its size. A read-data command hands over that block
 * and ends the scan once every line has gone. Lines are sampled on first use and cached, and each
 * public entry point takes the scanner's mutex.
 */
#include "sim/scanner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/base/byteorder.h"
namespace sim {

namespace {

// Luma weights 0.299, 0.587 and 0.114 in thousandths, rounded by adding 500; white (255, 255, 255)
// gives 255.
uint8_t grayOf(const uint8_t rgb[3]) { return uint8_t((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000); }

}  // namespace

void Glass::sample(long x1200, long y1200, uint8_t out[3]) const {
    // Positions are in 1/1200 inch and are scaled to the glass's own dpi; at 300 dpi, x1200 = 1000
    // is pixel 250.
    long x = x1200 * dpi / 1200, y = y1200 * dpi / 1200;
    // Outside the picture, or with a pixel buffer too small for its size, the sample is white.
    if (x < 0 || y < 0 || x >= width || y >= height || rgb.size() < size_t(width) * size_t(height) * 3) {
        out[0] = out[1] = out[2] = 0xFF;
        return;
    }
    const uint8_t* p = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
    std::memcpy(out, p, 3);
}

// An unknown code gives 0 dpi, and a window with 0 dpi never starts a scan.
int scanResolutionOfCode(uint8_t code) {
    switch (code) {
    case 0: return 75;
    case 2: return 150;
    case 9: return 200;
    case 5: return 300;
    case 7: return 600;
    case 8: return 1200;
    default: return 0;
    }
}

// Returns the 1/1200-inch offsets sampled across extent. Above 300 dpi they are evenly spaced:
// extent 1200 at 600 dpi gives 600 offsets 0, 2, 4 and so on.
std::vector<long> scanPositions(long extent, int resolution) {
    std::vector<long> out;
    if (extent <= 0 || resolution <= 0) return out;
    if (resolution > 300) {
        long n = extent * resolution / 1200;
        for (long i = 0; i < n; ++i) out.push_back(i * 1200 / resolution);
        return out;
    }
    // The optical 300-dpi positions of each inch, less the dropped ones.
    const long drop = 300 - resolution;
    for (long inch = 0; inch * 1200 < extent; ++inch) {
        long rest = std::min<long>(1200, extent - inch * 1200);
        long positions = rest == 1200 ? 300 : rest * 300 / 1200;
        long k = 1;
        for (long q = 1; q <= positions; ++q) {
            while (drop > 0 && 300 * k / drop < q) ++k;
            if (drop > 0 && k <= drop && 300 * k / drop == q) continue;
            out.push_back(inch * 1200 + (q - 1) * 4);
        }
    }
    return out;
}

long scanCount(long extent, int resolution) { return long(scanPositions(extent, resolution).size()); }

// Loads a binary PPM (P6) or PGM (P5) with maxval 255 onto the glass, copying gray samples into
// all three channels. Header fields may be separated by '#' comment lines. The glass is changed
// only once every sample has been read.
bool readPicture(const std::string& path, int dpi, Glass* glass) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::string magic;
    f >> magic;
    if (magic != "P6" && magic != "P5") return false;
    long w = 0, h = 0, maxval = 0;
    auto field = [&](long* v) {
        f >> std::ws;
        while (f.peek() == '#') {
            std::string comment;
            std::getline(f, comment);
            f >> std::ws;
        }
        return bool(f >> *v);
    };
    if (!field(&w) || !field(&h) || !field(&maxval) || w <= 0 || h <= 0 || w > 20000 || h > 20000 || maxval != 255)
        return false;
    // The header ends with one whitespace byte before the raw samples.
    f.get();  // the single blank after the header
    size_t channels = magic == "P6" ? 3 : 1;
    ScanBytes raw(size_t(w) * size_t(h) * channels);
    if (!f.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()))) return false;
    glass->width = int(w);
    glass->height = int(h);
    glass->dpi = dpi;
    glass->rgb.resize(size_t(w) * size_t(h) * 3);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        for (size_t c = 0; c < 3; ++c) glass->rgb[i * 3 + c] = raw[i * channels + (channels == 3 ? c : 0)];
    return true;
}

// Two shapes count as scanner commands: a 4-byte sequence 1B A8 xx 00, or a window block of
// kScanWindowSize bytes starting A8, SCAN_WINDOW, 13.
bool Scanner::isScannerCommand(const uint8_t* data, size_t size) {
    if (size == 4 && data[0] == 0x1B && data[1] == 0xA8 && data[3] == 0x00) return true;
    return size == kScanWindowSize && data[0] == 0xA8 && data[1] == SCAN_WINDOW && data[2] == 0x13;
}

void Scanner::setSetup(const ScannerSetup& s) {
    std::lock_guard<std::mutex> hold(m_);
    setup_ = s;
}

ScannerSetup Scanner::setup() const {
    std::lock_guard<std::mutex> hold(m_);
    return setup_;
}

void Scanner::setGlass(const Glass& g) {
    std::lock_guard<std::mutex> hold(m_);
    glass_ = g;
}

std::vector<ScanWindowTaken> Scanner::windows() const {
    std::lock_guard<std::mutex> hold(m_);
    return windows_;
}

bool Scanner::scanning() const {
    std::lock_guard<std::mutex> hold(m_);
    return active_;
}

int Scanner::reserves() const {
    std::lock_guard<std::mutex> hold(m_);
    return reserves_;
}

// A plain answer is kScanAnswerSize zero bytes with the status at byte 1; a forcedStatus entry for
// the command replaces that status.
ScanBytes Scanner::status32(uint8_t command, uint8_t status) const {
    ScanBytes a(kScanAnswerSize, 0);
    auto forced = setup_.forcedStatus.find(command);
    a[1] = forced != setup_.forcedStatus.end() ? forced->second : status;
    return a;
}

ScanBytes Scanner::inquiry() const {
    ScanBytes a(kScanInquirySize, 0);
    auto forced = setup_.forcedStatus.find(SCAN_INQUIRY);
    a[1] = forced != setup_.forcedStatus.end() ? forced->second : 0;
    auto text = [&](size_t at, size_t size, const std::string& s) {
        for (size_t i = 0; i < size; ++i) a[at + i] = i < s.size() ? uint8_t(s[i]) : ' ';
    };
    text(4, 7, setup_.vendor);
    text(11, 15, setup_.product);  // the product's last byte is the revision's first
    text(26, 6, setup_.revision);
    putBE16(a.data() + 36, setup_.resolutionFlags);
    a[38] = setup_.flags;
    // With bit 0 of flags set, the maximum width is reported as 9600 whatever maxWidth holds.
    putBE16(a.data() + 42, (setup_.flags & 1) ? 9600 : setup_.maxWidth);
    putBE16(a.data() + 46, setup_.maxLength);
    a[52] = setup_.colourRefused;
    a[53] = setup_.onePass;
    return a;
}

void Scanner::takeWindow(const uint8_t* b) {
    ScanWindowTaken w;
    w.block.assign(b, b + kScanWindowSize);
    w.width = long(getBE16(b + 6));
    w.lines = long(getBE16(b + 10));
    w.xDpi = scanResolutionOfCode(b[12]);
    w.yDpi = scanResolutionOfCode(b[13]);
    // The origin is whole inches plus hundredths, each hundredth being 12 units of 1/1200 inch;
    // bytes 1 and 50 give 1200 + 600 = 1800.
    w.left = long(b[14]) * 1200 + long(b[15]) * 12;
    w.top = long(b[16]) * 1200 + long(b[17]) * 12;
    w.dataType = b[18];
    windows_.push_back(w);

    // The glass under the window is sampled at the window's resolution line
    // by line as the blocks are made, so the window block itself is taken
    // at once, as the device takes it.
    xs_ = scanPositions(w.width, w.xDpi);
    ys_ = scanPositions(w.lines, w.yDpi);
    const bool bits = w.dataType == 0 || w.dataType == 1;
    const size_t n = xs_.size();
    // Data types 0 and 1 use one bit per pixel, type 5 uses three bytes and the rest use one; 2550
    // pixels as bits give (2550 + 7) / 8 = 319 bytes.
    lineBytes_ = bits ? (n + 7) / 8 : w.dataType == 5 ? 3 * n : n;
    lines_.assign(ys_.size(), ScanBytes());
    // missingLines removes that many lines from the end, at most all of them.
    lines_.resize(lines_.size() - std::min(lines_.size(), size_t(std::max(0, setup_.missingLines))));
    nextLine_ = 0;
    // Without known resolutions and at least one line of nonzero size, the scan stays inactive and
    // data status reports nothing to read.
    active_ = w.xDpi != 0 && w.yDpi != 0 && !lines_.empty() && lineBytes_ != 0;
    busyLeft_ = setup_.busyPolls;
    haveBlock_ = false;
}

// Image line i of the scan under way.
const ScanBytes& Scanner::line(size_t i) {
    // An empty cached line has not been sampled yet; it is filled from the glass at the latest
    // window's positions on first use.
    ScanBytes& out = lines_[i];
    if (!out.empty() || windows_.empty()) return out;
    const ScanWindowTaken& w = windows_.back();
    const bool bits = w.dataType == 0 || w.dataType == 1;
    const bool colour = w.dataType == 5;
    const size_t n = xs_.size();
    out.assign(lineBytes_, 0);
    for (size_t j = 0; j < n; ++j) {
        uint8_t rgb[3];
        glass_.sample(w.left + xs_[j], w.top + ys_[i], rgb);
        if (bits) {
            if (grayOf(rgb) < 128) out[j / 8] |= uint8_t(0x80 >> (j % 8));  // a dark dot
        } else if (colour) {
            // Colour lines are planar: every first-channel sample, then every second, then every
            // third.
            for (size_t c = 0; c < 3; ++c) out[c * n + j] = rgb[c];
        } else {
            out[j] = grayOf(rgb);
        }
    }
    return out;
}

// The image lines of the next block, with the lines that follow them, in
// the order the device sends them.
ScanBytes Scanner::nextBlock(size_t lines, size_t* trailing) {
    // Trailing lines are filler after the block's image lines; their count goes back through the
    // pointer into the status.
    const size_t t = size_t(std::max(0, setup_.trailingLines));
    *trailing = t;
    const size_t total = lines + t;
    ScanBytes data;
    const ScanWindowTaken& w = windows_.back();
    if (!(setup_.flags & 1) && setup_.colourRefused != 0 && w.dataType == 3) {
        // This gray layout has the window's image at the end of each line,
        // one byte late: its last pixel is the next line's first byte.
        const long margin = w.block[12] == 0 ? 127 : w.block[12] == 2 ? 63 : 31;
        // With width 2550 and code 2 (150 dpi), margin 63 gives extent 2488, so there are 311
        // image pixels in a 319-byte line.
        const long extent = w.width - margin + 1;
        long pixels = w.xDpi <= 300 ? scanCount(extent, w.xDpi) : scanCount(extent, 300) * w.xDpi / 300;
        const size_t a = lineBytes_, image = std::min<size_t>(size_t(std::max(0L, pixels)), a);
        // Every byte not overwritten by an image pixel keeps the fill 0x55.
        data.assign(total * a, 0x55);
        for (size_t i = 0; i < lines; ++i)
            for (size_t j = 0; j < image; ++j) {
                // With a = 319 and image = 311 the image starts at byte 9, so its last pixel falls
                // on byte 0 of the next line; a byte past the block is skipped.
                size_t at = i * a + (a - image + 1) + j;
                if (at < data.size()) data[at] = line(nextLine_ + i)[j];
            }
        return data;
    }
    if (!(setup_.flags & 1)) {
        for (size_t i = 0; i < lines; ++i) {
            const ScanBytes& l = line(nextLine_ + i);
            data.insert(data.end(), l.begin(), l.end());
        }
        data.insert(data.end(), t * lineBytes_, 0x55);
        return data;
    }
    // Transposed: sample i + j x L of the block is pixel j of line i.
    const uint8_t type = w.dataType;
    auto lineAt = [&](size_t i) -> const ScanBytes* { return i < lines ? &line(nextLine_ + i) : nullptr; };
    // L here is total, trailing lines included, so trailing rows take part in the interleave as
    // zero bits or 0x55 bytes.
    data.assign(total * lineBytes_, 0);
    if (type == 0 || type == 1) {
        const size_t bitsPerLine = lineBytes_ * 8;
        for (size_t i = 0; i < total; ++i)
            for (size_t j = 0; j < bitsPerLine; ++j) {
                const ScanBytes* l = lineAt(i);
                bool set = l ? ((*l)[j / 8] >> (7 - j % 8)) & 1 : false;
                size_t s = i + j * total;
                if (set) data[s / 8] |= uint8_t(0x80 >> (s % 8));
            }
    } else if (type == 5) {
        const size_t n = lineBytes_ / 3;
        for (size_t i = 0; i < total; ++i)
            for (size_t j = 0; j < n; ++j) {
                const ScanBytes* l = lineAt(i);
                size_t s = i + j * total;
                // Each triple holds the line's second plane, then its third, then its first.
                data[3 * s + 2] = l ? (*l)[j] : 0x55;
                data[3 * s] = l ? (*l)[n + j] : 0x55;
                data[3 * s + 1] = l ? (*l)[2 * n + j] : 0x55;
            }
    } else {
        for (size_t i = 0; i < total; ++i)
            for (size_t j = 0; j < lineBytes_; ++j) {
                const ScanBytes* l = lineAt(i);
                data[i + j * total] = l ? (*l)[j] : 0x55;
            }
    }
    return data;
}

// With no active scan this gives the plain answer; a data failure gives status 0x80, then each
// remaining busy poll gives 8. The first ready poll builds the next block, and later polls repeat
// its status until that block is read.
ScanBytes Scanner::dataStatus() {
    ScanBytes a(kScanAnswerSize, 0);
    if (!active_) return status32(SCAN_DATA_STATUS, 0);  // nothing to read
    if (setup_.dataFailed) {
        a[1] = 0x80;
        return a;
    }
    if (busyLeft_ > 0) {
        --busyLeft_;
        a[1] = 8;
        return a;
    }
    if (!haveBlock_) {
        // Blocks hold at least one line; 100 lines with blockLines 32 give blocks of 32, 32, 32
        // and 4.
        size_t lines = std::min<size_t>(size_t(std::max(1, setup_.blockLines)), lines_.size() - nextLine_);
        size_t trailing = 0;
        announced_ = nextBlock(lines, &trailing);
        nextLine_ += lines;
        haveBlock_ = true;
        ScanBytes s(kScanAnswerSize, 0);
        s[2] = 1;
        // 0x81 at byte 3 marks the block that holds the last line.
        s[3] = nextLine_ >= lines_.size() ? 0x81 : 0;
        // The announced length is the block's size, plus 16 with bit 0 of flags, plus lengthDelta,
        // and never below zero; byte 8 counts trailing lines too.
        long length = long(announced_.size()) + ((setup_.flags & 1) ? 16 : 0) + setup_.lengthDelta;
        putBE32(s.data() + 4, (unsigned long)std::max(0L, length));
        putBE16(s.data() + 8, unsigned(lines + trailing));
        putBE16(s.data() + 10, unsigned(lineBytes_));
        s[13] = uint8_t(trailing);
        blockStatus_ = s;
    }
    ScanBytes s = blockStatus_;
    // A forced status is applied to each answer and not stored, so the stored block status keeps
    // its own code.
    auto forced = setup_.forcedStatus.find(SCAN_DATA_STATUS);
    if (forced != setup_.forcedStatus.end()) s[1] = forced->second;
    return s;
}

ScanBytes Scanner::onCommand(const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> hold(m_);
    // A command of window size is always taken as a window; every other command carries its code
    // in byte 2.
    if (size == kScanWindowSize) {
        takeWindow(data);
        return status32(SCAN_WINDOW, 0);
    }
    switch (data[2]) {
    case SCAN_INQUIRY: return inquiry();
    case SCAN_RESERVE:
        ++reserves_;
        return status32(SCAN_RESERVE, setup_.reservedByAnother ? 8 : 0);
    case SCAN_RELEASE:
    case SCAN_ABORT:
        // Release and abort end the scan and drop the cached lines, but keep the list of windows
        // taken.
        active_ = false;
        haveBlock_ = false;
        lines_.clear();
        return status32(data[2], 0);
    case SCAN_DATA_STATUS: return dataStatus();
    case SCAN_READ_DATA: {
        // A read before any block has been announced returns no bytes.
        if (!haveBlock_) return {};
        ScanBytes out = std::move(announced_);
        haveBlock_ = false;
        // readShortBy trims the end of the block, down to nothing at most.
        out.resize(out.size() > setup_.readShortBy ? out.size() - setup_.readShortBy : 0);
        if (nextLine_ >= lines_.size()) active_ = false;
        // Each read sets the busy polls again for the next block.
        busyLeft_ = setup_.busyPolls;
        return out;
    }
    default: return status32(data[2], 0);
    }
}

}  // namespace sim
