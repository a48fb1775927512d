// The K3820's scanner: unframed 4-byte commands (1B A8 cc 00) and the
// 22-byte window block (A8 24 13 ...), each answered with a fixed-length
// answer. After a window the scanner samples the picture on its glass at
// the window's position and resolution and delivers it in blocks that
// the host asks for with the data status and read data commands.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

using ScanBytes = std::vector<uint8_t>;

// Scanner command codes (byte 2 of a 4-byte command).
constexpr uint8_t SCAN_INQUIRY = 0x12;
constexpr uint8_t SCAN_RESERVE = 0x16;
constexpr uint8_t SCAN_RELEASE = 0x17;
constexpr uint8_t SCAN_ABORT = 0x06;
constexpr uint8_t SCAN_DATA_STATUS = 0x28;
constexpr uint8_t SCAN_READ_DATA = 0x29;
constexpr uint8_t SCAN_WINDOW = 0x24;  // byte 1 of the window block
constexpr size_t kScanInquirySize = 70;
constexpr size_t kScanAnswerSize = 32;
constexpr size_t kScanWindowSize = 22;

// What the scanner reports and how it delivers; tests change it.
struct ScannerSetup {
    std::string vendor = "HALVORN";
    std::string product = "K3820 MFP       ";
    std::string revision = "1.05";
    // Supported resolution pairs: bits 0, 1 and 4 to 11 (75, 150, 200 ... 1200).
    uint16_t resolutionFlags = 0x0FF3;
    uint8_t flags = 0;  // bit 0: transposed (column by column) data layout
    uint16_t maxWidth = 10200;   // 8.5 inch in 1/1200 inch
    uint16_t maxLength = 14040;  // 11.7 inch
    uint8_t colourRefused = 0;   // inquiry byte 52 (also: gray lines end-aligned, one byte late)
    uint8_t onePass = 1;         // inquiry byte 53
    bool reservedByAnother = false;  // reserve unit answers status 8
    int busyPolls = 0;      // the data status answers busy this often before each block
    int blockLines = 64;    // image lines per block
    int trailingLines = 0;  // lines after each block's image that are not image
    bool dataFailed = false;  // the data status answers state 0x80
    size_t readShortBy = 0;   // read data answers lose this many bytes
    long lengthDelta = 0;     // the announced data length is off by this much
    int missingLines = 0;     // the scan ends this many lines before the window does
    // A status byte forced into the answers of one command code.
    std::map<uint8_t, uint8_t> forcedStatus;
};

// The picture on the glass: RGB bytes, top line first, at a resolution in dots per inch.
struct Glass {
    int width = 0;
    int height = 0;
    int dpi = 300;
    ScanBytes rgb;
    // The RGB of the pixel under a position in 1/1200 inch (white off the picture).
    void sample(long x1200, long y1200, uint8_t out[3]) const;
};

// The window the scanner took, decoded from the window block.
struct ScanWindowTaken {
    int xDpi = 0, yDpi = 0;
    long left = 0, top = 0;  // 1/1200 inch, as the block carries it (1/100 inch steps)
    long width = 0, lines = 0;
    uint8_t dataType = 0;  // 0 line art, 1 halftone, 3 gray, 5 colour
    ScanBytes block;       // the 22 bytes as received
};

// Dots per inch of a window resolution code; 0 for an unknown code.
int scanResolutionOfCode(uint8_t code);
// Samples across an extent E (1/1200 inch) at a resolution R: at R up to
// 300 the 300-dpi positions that remain after the device drops those at
// 300k div (300 - R); above 300, E x R div 1200.
long scanCount(long extent, int resolution);
// Offsets in 1/1200 inch from the window's edge of the samples kept across
// (or down) an extent at a resolution.
std::vector<long> scanPositions(long extent, int resolution);
// Reads a binary PPM (P6) or PGM (P5) picture; false when it is not one.
bool readPicture(const std::string& path, int dpi, Glass* glass);

class Scanner {
public:
    // True when a write is a scanner command or window block.
    static bool isScannerCommand(const uint8_t* data, size_t size);
    // Takes one command and answers it (no answer: empty, e.g. read data without a block).
    ScanBytes onCommand(const uint8_t* data, size_t size);

    void setSetup(const ScannerSetup& s);
    ScannerSetup setup() const;
    void setGlass(const Glass& g);
    std::vector<ScanWindowTaken> windows() const;  // every window taken, in order
    bool scanning() const;                         // a scan has image left to deliver
    int reserves() const;                          // reserve unit commands taken

private:
    ScanBytes inquiry() const;
    ScanBytes status32(uint8_t command, uint8_t status) const;
    void takeWindow(const uint8_t* b);
    ScanBytes dataStatus();
    ScanBytes nextBlock(size_t lines, size_t* trailing);
    const ScanBytes& line(size_t i);

    mutable std::mutex m_;
    ScannerSetup setup_;
    Glass glass_;
    std::vector<ScanWindowTaken> windows_;
    int reserves_ = 0;
    // The scan under way: its lines (each sampled from the glass when it is
    // first delivered), the next line to deliver, a block announced.
    std::vector<ScanBytes> lines_;
    std::vector<long> xs_, ys_;  // the window's sample positions
    size_t lineBytes_ = 0;
    size_t nextLine_ = 0;
    bool active_ = false;
    int busyLeft_ = 0;
    ScanBytes announced_;    // the block the last data status announced
    ScanBytes blockStatus_;  // and that data status answer
    bool haveBlock_ = false;
};

}  // namespace sim
