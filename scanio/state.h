// The module's process-wide state: one client, one scan at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/byteorder.h"
#include "scanio/pipeline.h"
#include "scanio/records.h"

namespace scanio {

// Scan states.
constexpr int STATE_IDLE = 0;
constexpr int STATE_PARAMS = 1;
constexpr int STATE_STARTED = 2;
constexpr int STATE_READING = 3;
constexpr int STATE_ENDING = 4;

// What the last inquiry answered.
struct Inquiry {
    bool valid = false;
    BYTE unit = 0;
    std::array<BYTE, 70> bytes{};
    WORD resolutionFlags() const { return getBE16(bytes.data() + 36); }
    BYTE flags() const { return bytes[38]; }
    bool transposed() const { return bytes[38] & 1; }
    WORD maxWidth() const { return getBE16(bytes.data() + 42); }
    WORD maxLength() const { return getBE16(bytes.data() + 46); }
    BYTE byte52() const { return bytes[52]; }
    BYTE byte53() const { return bytes[53]; }
};

// Little-endian fields of a caller's record copied into a zeroed buffer.
template <size_t N>
struct RecordBytes {
    std::array<BYTE, N + 1> b{};
    BYTE u8(size_t at) const { return at < N ? b[at] : 0; }
    WORD u16(size_t at) const { return at + 1 < N ? getU16(b.data() + at) : 0; }
    void take(const void* record) {
        b.fill(0);
        if (!record) return;
        const BYTE* p = static_cast<const BYTE*>(record);
        DWORD size = getU32(p);
        std::copy(p, p + std::min<size_t>(size, N), b.begin());
    }
};

// The scan command 0x21 prepared.
struct Scan {
    RecordBytes<79> window;
    RecordBytes<36> mode;
    LONG gamma = 1000;
    BYTE deviceType = 0, deviceBits = 8;
    WORD deviceX = 300, deviceY = 300;
    BYTE codeX = 5, codeY = 5;
    ScanSize device{}, client{};
    std::vector<BYTE> gammaTable;  // 6-byte head and entries; empty: none
    bool noTraffic() const { return window.u8(win::TRAFFIC) == 1; }
};

struct State {
    int state = STATE_IDLE;
    ScanStatus status{};
    bool lockHeld = false;
    Inquiry inquiry;
    Scan scan;
    WORD areaWidth = 0, areaLength = 0;  // the area of the previous command 0x21
    std::unique_ptr<Pipeline> pipeline;
    LineRecord record;   // the chain's settings; the first read starts it with them
    DWORD delivered = 0;  // client lines handed out
    bool open = false;
    bool deviceReserved = false;  // the device's unit is reserved for this module
};

State& state();
// Forgets every scan, the client lock and the transport (tests start each machine afresh).
void resetModule();

}  // namespace scanio
