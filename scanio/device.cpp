/*
 * Maps the module's scan requests onto fixed four-byte device commands sent through WriteReadData;
 * test unit ready, diagnostics, scan and send are answered with 0 and never reach the device.
 * Every failure is written into the shared status record by deviceStepFailed, under a sequence and
 * step number (1 start, 2 data, 3 end). Image data is pulled a block at a time: nextBlock polls
 * the data status, checks the lengths the device announces, reads the block and unpacks it into
 * device-side output lines, and readLines hands those lines out, padding with white once the last
 * block is used up. The DeviceData that read most recently is remembered so that a release or a
 * refused window can drop its buffers.
 */
#include "scanio/device.h"

#include <algorithm>
#include <cstring>

#include "platform/base/byteorder.h"
#include "platform/base/clock.h"
#include "scanio/messages.h"
#include "scanio/transport.h"

namespace scanio {

namespace {

constexpr BYTE kInquiry[4] = {0x1B, 0xA8, 0x12, 0x00};
constexpr BYTE kReserve[4] = {0x1B, 0xA8, 0x16, 0x00};
constexpr BYTE kRelease[4] = {0x1B, 0xA8, 0x17, 0x00};
constexpr BYTE kAbort[4] = {0x1B, 0xA8, 0x06, 0x00};
constexpr BYTE kDataStatus[4] = {0x1B, 0xA8, 0x28, 0x00};
constexpr BYTE kReadData[4] = {0x1B, 0xA8, 0x29, 0x00};
constexpr size_t kAnswer = 32;
// A block larger than this is not believed (a device that names a wrong length).
constexpr DWORD kMaxBlock = 64u << 20;
// Busy data status answers are asked again every 50 ms for at most this many times.
constexpr int kMaxPolls = 600;

// A transaction with a fixed answer; the device's status byte (byte 1), or RESULT_NO_TRANSFER.
int transact(const BYTE* command, size_t length, BYTE* answer, size_t answerLength) {
    // A transfer that does not return exactly the answer's length counts as no transfer; otherwise
    // the device's status is byte 1 of the answer.
    if (WriteReadData(command, LONG(length), answer, LONG(answerLength)) != LONG(answerLength))
        return RESULT_NO_TRANSFER;
    return answer[1];
}

void busyWait(DWORD ms) {
    // Waits by polling the tick count with 1 ms sleeps; the unsigned subtraction stays correct
    // when the tick count wraps around.
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) Sleep(1);
}

// Declared ahead because scanRequest frees the read buffers before g_current and its definition
// appear below.
void freeReadBuffers();

// The sample a device value gives through the kept table (identity without
// one). Samples above 8 bits are 16-bit values with the window's bits at
// the top, the form the pipeline's stages and the client expect.
unsigned mapped(const Scan& scan, int channel, BYTE v, bool wide) {
    const std::vector<BYTE>& t = scan.gammaTable;
    // Kept table layout: byte 2 codes the input bits and byte 4 the output bits (8 gives 12, 4
    // gives 10, anything else 8), entries start at byte 6, one block of 2^inBits entries per
    // channel. Example: input code 4 (10 bits), channel 1, v 3 gives index 1024 + 12 = 1036.
    if (t.size() > 6) {
        int inCode = t[2], outCode = t[4];
        int inBits = inCode == 8 ? 12 : inCode == 4 ? 10 : 8;
        int outBits = outCode == 8 ? 12 : outCode == 4 ? 10 : 8;
        bool twoBytes = outBits > 8;
        size_t entries = size_t(1) << inBits;
        size_t index = size_t(channel) * entries + (size_t(v) << (inBits - 8));
        size_t at = 6 + index * (twoBytes ? 2 : 1);
        // An entry that would lie past the table's end falls through to the identity below.
        if (at + (twoBytes ? 2 : 1) <= t.size()) {
            unsigned e = twoBytes ? getBE16(t.data() + at) : t[at];
            e = std::min(e, (1u << outBits) - 1);
            // The entry is capped to the output bits, then moved to the top of 16 bits or cut to
            // 8: with 12 output bits, 0xABC gives 0xABC0 wide or 0xAB narrow.
            return wide ? e << (16 - outBits) : e >> (outBits - 8);
        }
    }
    return wide ? unsigned(v) << 8 : v;
}

// Wide samples are stored high byte first, at twice the sample index.
void putSample(BYTE* out, size_t index, unsigned v, bool wide) {
    if (wide) {
        out[2 * index] = BYTE(v >> 8);
        out[2 * index + 1] = BYTE(v);
    } else {
        out[index] = BYTE(v);
    }
}

}  // namespace

int scanRequest(BYTE request, const BYTE* dataOut, size_t outSize, BYTE* dataIn, size_t inSize, BYTE* answer32) {
    BYTE answer[kAnswer] = {};
    switch (request) {
    case REQ_TEST_UNIT_READY:
    case REQ_SEND_DIAGNOSTIC:
    case REQ_SCAN:
    case REQ_SEND:  // the gamma table stays in the module
        return 0;
    case REQ_INQUIRY: {
        BYTE in[70] = {};
        int r = transact(kInquiry, 4, in, sizeof in);
        if (r == RESULT_NO_TRANSFER) return r;
        if (dataIn) std::memcpy(dataIn, in, std::min(inSize, sizeof in));
        // Only for status 2 are the first 6 inquiry bytes copied into the caller's answer.
        if (r == 2 && answer32) std::memcpy(answer32, in, 6);
        return r;
    }
    case REQ_RESERVE: {
        // A reservation already held is not asked again; only status 0 marks the device reserved,
        // and a reservation by another shows message 14 and becomes RESULT_RESERVED.
        if (state().deviceReserved) return 0;
        int r = transact(kReserve, 4, answer, kAnswer);
        if (r == kStatusReserved) {
            ShowScanMessage(14);
            return RESULT_RESERVED;
        }
        if (r == 0) state().deviceReserved = true;
        return r;
    }
    case REQ_RELEASE: {
        int r = transact(kRelease, 4, answer, kAnswer);
        // The device is marked free and buffers and port are let go whatever the release answered.
        state().deviceReserved = false;
        freeReadBuffers();
        ReleasePort();
        return r;
    }
    case REQ_SET_WINDOW: {
        if (outSize != 22 || !dataOut) return RESULT_UNKNOWN;
        // Byte 18 is the type code windowBlock writes (5 for colour), so on a device with inquiry
        // byte 52 equal to 1 a colour window is refused here without any traffic.
        if (state().inquiry.byte52() == 1 && dataOut[18] >= 4 && dataOut[18] <= 6) {
            freeReadBuffers();
            ShowScanMessage(12);
            return RESULT_WINDOW_REFUSED;
        }
        int r = transact(dataOut, outSize, answer, kAnswer);
        if (answer32) std::memcpy(answer32, answer, kAnswer);
        return r;
    }
    case REQ_OBJECT_POSITION: {
        // The object position request sends the abort command and then lets the port go.
        int r = transact(kAbort, 4, answer, kAnswer);
        ReleasePort();
        return r;
    }
    default: return RESULT_UNKNOWN;
    }
}

DWORD deviceStepFailed(WORD sequence, BYTE step, int result) {
    ScanStatus& s = state().status;
    s.sequence = sequence;
    s.step = step;
    // A refusal carries the module's own error code in its low byte.
    if (result & RESULT_REFUSAL) {
        // The module refused the request itself: its own code is the
        // error, and only a reservation by another came from the device.
        s.error = DWORD(result & 0xFF);
        s.deviceStatus = result == RESULT_RESERVED ? kStatusReserved : 0;
        return ZD_DEVICE_ERROR;
    }
    // No transfer reports device status 0 and sets no error; results of 0x100 and above leave the
    // error as it was. The bits are checked in order, so status 0x30 gives SE_DEVICE_10.
    BYTE status = result == RESULT_NO_TRANSFER ? 0 : BYTE(result);
    s.deviceStatus = status;
    if (result < 0x100) {
        if (status & 0x10)
            s.error = SE_DEVICE_10;
        else if (status & 0x20)
            s.error = SE_DEVICE_20;
        else if (status & 0x40)
            s.error = SE_DEVICE_40;
    }
    return ZD_DEVICE_ERROR;
}

DWORD inquire(BYTE unit) {
    Inquiry& q = state().inquiry;
    // Cleared first, so a failed inquiry leaves none held and the next size query inquires again.
    q.valid = false;
    BYTE answer[kAnswer] = {};
    int r = scanRequest(REQ_INQUIRY, nullptr, 0, q.bytes.data(), q.bytes.size(), answer);
    if (r != 0) return deviceStepFailed(state().status.sequence, 0, r);
    // Inquiry bytes 4 to 10 must carry the expected vendor name, else the request fails as another
    // vendor's device.
    if (std::memcmp(q.bytes.data() + 4, "HALVORN", 7) != 0) {
        state().status.error = SE_OTHER_VENDOR;
        return ZD_REQUEST_ERROR;
    }
    q.valid = true;
    q.unit = unit;
    state().status.passes = q.byte53() == 1 ? 1 : 2;
    return ZD_OK;
}

std::vector<BYTE> windowBlock(const Scan& scan, const Inquiry& inquiry) {
    const auto& w = scan.window;
    std::vector<BYTE> b(22, 0);
    b[0] = 0xA8;
    b[1] = 0x24;
    b[2] = 0x13;
    // Window code 47 of 0 gives 0x31 here and any other value 0x30; a value of 2 also sets byte
    // 20.
    b[3] = w.u8(win::CODE47) == 0 ? 0x31 : 0x30;
    // The margin is added to the width: 1 on a transposed device, 33 for line art and halftone, 31
    // for colour, and for gray 127, 63 or 31 by codeX 0, 2 or other.
    unsigned margin = 31;
    if (inquiry.transposed())
        margin = 1;
    else if (scan.deviceType == TYPE_LINEART || scan.deviceType == TYPE_HALFTONE)
        margin = 33;
    else if (scan.deviceType == TYPE_GRAY)
        margin = scan.codeX == 0 ? 127 : scan.codeX == 2 ? 63 : 31;
    unsigned left = w.u16(win::LEFT), top = w.u16(win::TOP);
    // Example: gray with codeX 2, left 0, right 1199 gives width 1199 + 63 = 1262; top 0, bottom
    // 99 gives 100 lines.
    unsigned width = unsigned(w.u16(win::RIGHT) - left) + margin;
    unsigned lines = unsigned(w.u16(win::BOTTOM) - top) + 1;
    b[6] = BYTE(width >> 8);
    b[7] = BYTE(width);
    b[10] = BYTE(lines >> 8);
    b[11] = BYTE(lines);
    b[12] = scan.codeX;
    b[13] = scan.codeY;
    // Positions go as whole inches of 1200 units and a remainder in units of 12: left 2500 gives
    // bytes 2 and 8.
    b[14] = BYTE(left / 1200);
    b[15] = BYTE(left % 1200 / 12);
    b[16] = BYTE(top / 1200);
    b[17] = BYTE(top % 1200 / 12);
    switch (scan.deviceType) {
    case TYPE_LINEART: b[18] = 0; break;
    case TYPE_HALFTONE: b[18] = 1; break;
    case TYPE_GRAY: b[18] = 3; break;
    default: b[18] = 5; break;
    }
    b[20] = w.u8(win::CODE47) == 2 ? 1 : 0;
    // The window threshold is sorted into five levels; any value not listed gives 4.
    switch (w.u16(win::THRESHOLD)) {
    case 1:
    case 126: b[21] = 0; break;
    case 65:
    case 127: b[21] = 1; break;
    case 128: b[21] = 2; break;
    case 129:
    case 191: b[21] = 3; break;
    default: b[21] = 4; break;
    }
    return b;
}

// Steps 1, 3 and 4 of sequence 1; the gamma step only runs for a kept table, and the send is
// answered inside the module.
DWORD startSequence() {
    BYTE answer[kAnswer] = {};
    int r = scanRequest(REQ_RESERVE, nullptr, 0, nullptr, 0, answer);
    if (r != 0) return deviceStepFailed(1, 1, r);
    const Scan& scan = state().scan;
    if (!scan.gammaTable.empty()) {
        r = scanRequest(REQ_SEND, scan.gammaTable.data(), scan.gammaTable.size(), nullptr, 0, answer);
        if (r != 0) return deviceStepFailed(1, 3, r);
    }
    std::vector<BYTE> block = windowBlock(scan, state().inquiry);
    r = scanRequest(REQ_SET_WINDOW, block.data(), block.size(), nullptr, 0, answer);
    if (r != 0) return deviceStepFailed(1, 4, r);
    return ZD_OK;
}

DWORD endSequence() {
    BYTE answer[kAnswer] = {};
    int r = scanRequest(REQ_OBJECT_POSITION, nullptr, 0, nullptr, 0, answer);
    if (r != 0) return deviceStepFailed(3, 6, r);
    r = scanRequest(REQ_RELEASE, nullptr, 0, nullptr, 0, answer);
    if (r != 0) return deviceStepFailed(3, 10, r);
    return ZD_OK;
}

// --- image data -------------------------------------------------------------

namespace {
// The DeviceData that last called readLines; its destructor clears this, so freeReadBuffers does
// not reach a destroyed object.
DeviceData* g_current = nullptr;
void freeReadBuffers() {
    if (g_current) g_current->free();
}
}  // namespace

DeviceData::~DeviceData() {
    if (g_current == this) g_current = nullptr;
}

// Counters go to zero but last_ is left as it was, which decides whether the next read pads or
// fetches.
void DeviceData::free() {
    lines_.clear();
    lines_.shrink_to_fit();
    count_ = taken_ = 0;
}

DWORD DeviceData::readLines(BYTE* out, size_t count) {
    g_current = this;
    const size_t lineBytes = state().scan.device.bytesPerLine;
    // White is 0x00 on a transposed device and 0xFF otherwise.
    const BYTE white = state().inquiry.transposed() ? 0x00 : 0xFF;
    if (state().scan.noTraffic()) {
        // A scan without device traffic has no image: white lines.
        std::memset(out, white, count * lineBytes);
        return ZD_OK;
    }
    size_t done = 0;
    while (done < count) {
        // When the held lines are used up, the rest of the request is white after the last block,
        // or the next block is fetched and the loop retries.
        if (taken_ >= count_) {
            if (last_) {
                std::memset(out + done * lineBytes, white, (count - done) * lineBytes);
                return ZD_OK;
            }
            DWORD r = nextBlock();
            if (r != ZD_OK) return r;
            continue;
        }
        size_t n = std::min(count - done, count_ - taken_);
        std::memcpy(out + done * lineBytes, lines_.data() + taken_ * lineBytes, n * lineBytes);
        taken_ += n;
        done += n;
    }
    return ZD_OK;
}

DWORD DeviceData::nextBlock() {
    BYTE s[kAnswer] = {};
    // Status 8 waits 50 ms and asks again, 0x80 waits and fails, status 0 with byte 2 zero (no
    // data yet) waits too; 600 polls bound this to about 30 s of waiting.
    for (int polls = 0;; ++polls) {
        if (polls >= kMaxPolls) {
            // A device that stays busy (or never has data) ends the scan.
            ShowScanMessage(18);
            return deviceStepFailed(2, 5, RESULT_NO_TRANSFER);
        }
        int r = transact(kDataStatus, 4, s, kAnswer);
        if (r == RESULT_NO_TRANSFER) return deviceStepFailed(2, 5, r);
        if (r == 8) {
            busyWait(50);
            continue;
        }
        if (r == 0x80) {
            busyWait(50);
            return deviceStepFailed(2, 5, r);
        }
        if (r != 0) return deviceStepFailed(2, 5, r);
        if (s[2] != 0) break;
        busyWait(50);
    }
    const Inquiry& q = state().inquiry;
    // Status layout: byte 3 of 0x81 marks the last block, bytes 4 to 7 the length, 8 and 9 the
    // lines, 10 and 11 the bytes per line, 13 the trailing lines not kept.
    bool last = s[3] == 0x81;
    DWORD length = getBE32(s + 4);
    size_t lines = getBE16(s + 8), lineBytes = getBE16(s + 10), trailing = s[13];
    // The device's lengths must agree with each other before they size anything.
    size_t image = size_t(lines) * lineBytes;
    // Example: 100 lines of 500 bytes give 50000 image bytes, and a transposed device must
    // announce 50016; only the image bytes are read.
    size_t expected = image + (q.transposed() ? 16 : 0);
    if (length > kMaxBlock || lines == 0 || lineBytes == 0 || trailing > lines || length != expected) {
        ShowScanMessage(18);
        return deviceStepFailed(2, 5, RESULT_NO_TRANSFER);
    }
    std::vector<BYTE> data;
    try {
        data.resize(image);
        // Output lines are sized by the device side's bytesPerLine, not the device's line length,
        // and trailing lines get no room.
        lines_.assign((lines - trailing) * state().scan.device.bytesPerLine, 0);
    } catch (const std::bad_alloc&) {
        ShowScanMessage(15);
        state().status.error = SE_NO_MEMORY;
        return ZD_REQUEST_ERROR;
    }
    if (transact(kReadData, 4, data.data(), image) == RESULT_NO_TRANSFER) return deviceStepFailed(2, 5, RESULT_NO_TRANSFER);
    if (!unpack(data, lines, lineBytes, lines - trailing)) {
        ShowScanMessage(18);
        return deviceStepFailed(2, 5, RESULT_NO_TRANSFER);
    }
    // The counters change only after a good unpack, so a failed block leaves no lines to hand out.
    count_ = lines - trailing;
    taken_ = 0;
    last_ = last;
    return ZD_OK;
}

// Unpacks a block of L device lines of a bytes each into the lines of the
// device side's output; false when a line is too short for its output.
bool DeviceData::unpack(const std::vector<BYTE>& data, size_t L, size_t a, size_t imageLines) {
    const Scan& scan = state().scan;
    const Inquiry& q = state().inquiry;
    const size_t O = scan.device.bytesPerLine;
    const bool wide = scan.deviceBits > 8;
    const BYTE type = scan.deviceType;
    const size_t total = data.size();
    // Bounds-checked read, used where the index comes from the transposed layout.
    auto at = [&](size_t index, BYTE* v) {
        if (index >= total) return false;
        *v = data[index];
        return true;
    };
    if (type == TYPE_LINEART || type == TYPE_HALFTONE) {
        // Untransposed line art takes each output byte as the inverted device byte, so a device
        // line must hold at least O bytes.
        if (!q.transposed() && a < O) return false;
        for (size_t i = 0; i < imageLines; ++i) {
            BYTE* out = lines_.data() + i * O;
            for (size_t k = 0; k < O; ++k) {
                if (!q.transposed()) {
                    out[k] = BYTE(~data[i * a + k]);
                    continue;
                }
                BYTE v = 0;
                for (size_t b = 0; b < 8; ++b) {
                    size_t bit = i + (8 * k + b) * L;
                    if (bit / 8 >= total) return false;
                    bool set = (data[bit / 8] >> (7 - bit % 8)) & 1;
                    if (!set) v |= BYTE(0x80 >> b);
                }
                out[k] = v;
            }
        }
        return true;
    }
    const size_t sample = wide ? 2 : 1;
    if (type == TYPE_COLOUR) {
        // Untransposed colour lines hold three planes of a/3 bytes, red, green, blue; transposed
        // pixels are triplets at 3(i + jL) in the order green, blue, red.
        const size_t w = O / (3 * sample);
        const size_t plane = a / 3;
        if (!q.transposed() && (a % 3 != 0 || plane < w)) return false;
        for (size_t i = 0; i < imageLines; ++i) {
            BYTE* out = lines_.data() + i * O;
            for (size_t j = 0; j < w; ++j) {
                BYTE r, g, b;
                if (q.transposed()) {
                    size_t s = 3 * (i + j * L);
                    if (!at(s + 2, &r) || !at(s, &g) || !at(s + 1, &b)) return false;
                } else {
                    r = data[i * a + j];
                    g = data[i * a + plane + j];
                    b = data[i * a + 2 * plane + j];
                }
                putSample(out, 3 * j, mapped(scan, 0, r, wide), wide);
                putSample(out, 3 * j + 1, mapped(scan, 1, g, wide), wide);
                putSample(out, 3 * j + 2, mapped(scan, 2, b, wide), wide);
            }
        }
        return true;
    }
    // Gray, and one channel of a colour scan.
    const size_t w = O / sample;
    size_t planeAt = 0;
    size_t lineLength = a;
    if (type == TYPE_COLOUR_CHANNEL) {
        if (a % 3 != 0) return false;
        lineLength = a / 3;
        BYTE channel = scan.window.u8(win::CHANNEL);
        // Channel 0x80 takes the first plane, 0x20 the third, any other value the second.
        planeAt = channel == 0x80 ? 0 : channel == 0x20 ? 2 * lineLength : lineLength;
    }
    // On a device with inquiry byte 52 nonzero, a gray line is read from its end: a line of 1000
    // bytes and w 990 start at byte 11.
    const bool shifted = q.byte52() != 0 && type == TYPE_GRAY;
    if (!q.transposed() && (lineLength < w || (shifted && lineLength + 1 < w))) return false;
    for (size_t i = 0; i < imageLines; ++i) {
        BYTE* out = lines_.data() + i * O;
        for (size_t j = 0; j < w; ++j) {
            BYTE v;
            size_t index = q.transposed() ? i + j * L
                           : shifted     ? i * a + (lineLength - w + 1) + j
                                         : i * a + planeAt + j;
            if (!at(index, &v)) {
                // Past the block's data (the last line's last pixel): repeat the one before.
                if (j == 0) return false;
                if (wide) {
                    out[2 * j] = out[2 * j - 2];
                    out[2 * j + 1] = out[2 * j - 1];
                } else {
                    out[j] = out[j - 1];
                }
                continue;
            }
            putSample(out, j, mapped(scan, 0, v, wide), wide);
        }
    }
    return true;
}

}  // namespace scanio
