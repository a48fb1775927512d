// The records the scanner's data source passes to Scanio's exports. Data
// fields keep their byte offsets; the pointer fields of ScanParams and of
// the capability list are pointers of this platform (64 bits), so those
// two records are laid out with 8-byte pointer slots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"

namespace scanio {

// The status record every export takes last. Little-endian.
struct ScanStatus {
    DWORD size;        // the caller's record size (24)
    DWORD error;       // error code, 0 when none
    WORD command;      // command in progress (1-5, 6 = 0x21, 7 = 0x31, 8 = 0x32, 9 = read, 10 other)
    WORD stage;        // pipeline stage code, 0 when done
    WORD sequence;     // device sequence: 1 start, 2 scan, 3 end, 4 unit test
    WORD reserved14;
    BYTE step;         // the step of the sequence that failed
    BYTE deviceStatus; // the device's status byte of that step
    BYTE reserved18[2];
    DWORD passes;      // 1 one pass, 2 two (inquiry byte 53)
};

static_assert(sizeof(ScanStatus) == 24);

static_assert(offsetof(ScanStatus, error) == 4 && offsetof(ScanStatus, command) == 8);

static_assert(offsetof(ScanStatus, stage) == 10 && offsetof(ScanStatus, sequence) == 12);

static_assert(offsetof(ScanStatus, step) == 16 && offsetof(ScanStatus, deviceStatus) == 17);

static_assert(offsetof(ScanStatus, passes) == 20);

// Error codes of the status record.
constexpr DWORD SE_NO_MEMORY = 1;
constexpr DWORD SE_LOCK_FAILED = 2;
constexpr DWORD SE_LOCK_HELD = 3;
constexpr DWORD SE_WRONG_STATE = 4;
constexpr DWORD SE_BAD_SIZE_QUERY = 5;
constexpr DWORD SE_MISSING_ARGUMENT = 6;
constexpr DWORD SE_OTHER_VENDOR = 49;
constexpr DWORD SE_TABLE_MISFIT = 120;
constexpr DWORD SE_GAMMA_ZERO = 121;
constexpr DWORD SE_TOO_MANY_LINES = 144;
constexpr DWORD SE_SCALE_TWICE = 145;
constexpr DWORD SE_WRONG_DATA = 146;
constexpr DWORD SE_DEVICE_10 = 0x3E00;
constexpr DWORD SE_DEVICE_20 = 0x3D00;
constexpr DWORD SE_DEVICE_40 = 0x3F00;

// Export results.
constexpr DWORD ZD_OK = 0;
constexpr DWORD ZD_REQUEST_ERROR = 1;
constexpr DWORD ZD_TABLE_MEMORY = 2;
constexpr DWORD ZD_DEVICE_ERROR = 3;

// Input of command 0x21.
struct ScanParams {
    DWORD size;
    LONG gamma;             // gamma x 1000
    const void* userGamma;  // a user gamma record, or null
    const void* window;     // the ScanWindow record
    const void* mode;       // the ScanMode record
};

static_assert(offsetof(ScanParams, gamma) == 4 && offsetof(ScanParams, userGamma) == 8);

// ScanWindow: at most 79 bytes, first word its size. Offsets of its fields.
namespace win {
constexpr size_t kMax = 79;
constexpr size_t UNIT = 4, SOURCE = 5, AREA = 6, TYPE = 7, CHANNEL = 8, BITS = 9, XRES = 10, YRES = 12, LEFT = 14,
                 TOP = 16, RIGHT = 18, BOTTOM = 20, SELECTOR = 22, COUNT = 23, MAX_LEVEL = 24, LEVEL = 26,
                 THRESHOLD = 28, GRAY_HIGH = 30, GRAY_SHADOW = 32, RED_HIGH = 34, RED_SHADOW = 36, GREEN_HIGH = 38,
                 GREEN_SHADOW = 40, BLUE_HIGH = 42, BLUE_SHADOW = 44, HALFTONE = 46, CODE47 = 47, ALIGN = 48,
                 TRAFFIC = 53, LINE = 55, FLAG = 57;
}  // namespace win

// ScanMode: at most 36 bytes, first word its size.
namespace mode {
constexpr size_t kMax = 36;
constexpr size_t INVERT = 4, OPTION = 5, ROTATION = 6, FILTER = 8, AMOUNT = 10, RADIUS = 12, FILTER_THRESHOLD = 14,
                 RULING = 16, BUFFER_KB = 18;
}  // namespace mode

// Data types of the window.
constexpr BYTE TYPE_LINEART = 0;
constexpr BYTE TYPE_HALFTONE = 1;
constexpr BYTE TYPE_GRAY = 2;
constexpr BYTE TYPE_COLOUR_CHANNEL = 5;
constexpr BYTE TYPE_COLOUR = 6;

// Input of command 5.
struct SizeQuery {
    DWORD size;
    BYTE unit;
    BYTE dataType;
    BYTE bits;
    BYTE align;
    WORD xres, yres;
    WORD left, top, right, bottom;
    BYTE source;
    BYTE reserved[3];
};

static_assert(sizeof(SizeQuery) == 24);

static_assert(offsetof(SizeQuery, xres) == 8 && offsetof(SizeQuery, left) == 12 && offsetof(SizeQuery, bottom) == 18);

static_assert(offsetof(SizeQuery, source) == 20);

// Output of command 5: as the device delivers it, then after scaling.
struct ScanSize {
    DWORD deviceBytesPerLine;
    DWORD deviceLines;
    DWORD bytesPerLine;
    DWORD lines;
};

static_assert(sizeof(ScanSize) == 16);

// Output of command 4: pointers to the caller's capability records A to E.
struct CapabilityList {
    DWORD size;
    void* records[5];
};

static_assert(offsetof(CapabilityList, records) == 8);

// User gamma record: the table data starts at its offset from the record.
struct UserGammaHead {
    DWORD dataOffset;
    BYTE channels;    // 1 to 3
    BYTE channel;     // one-channel table: 1 red, 2 green, 3 blue, else gray
    BYTE inputBits;   // 8, 10 or 12
    BYTE outputBits;  // 8, 10 or 12
};

static_assert(sizeof(UserGammaHead) == 8);

// Client lock values.
constexpr DWORD kLockGranted = 33;
constexpr DWORD kLockRefused = 88;

}  // namespace scanio
