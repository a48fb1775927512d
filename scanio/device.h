// The request layer over the transport: SCSI-style scanner requests turned
// into the device's 4-byte commands (or into nothing), the device
// sequences of the commands, and the image data read in blocks and
// unpacked into lines.
#pragma once

#include <vector>

#include "platform/base/wintypes.h"
#include "scanio/state.h"

namespace scanio {

// Request codes (the first byte of a command descriptor).
constexpr BYTE REQ_TEST_UNIT_READY = 0x00;
constexpr BYTE REQ_INQUIRY = 0x12;
constexpr BYTE REQ_RESERVE = 0x16;
constexpr BYTE REQ_RELEASE = 0x17;
constexpr BYTE REQ_SCAN = 0x1B;
constexpr BYTE REQ_SEND_DIAGNOSTIC = 0x1D;
constexpr BYTE REQ_SET_WINDOW = 0x24;
constexpr BYTE REQ_SEND = 0x2A;
constexpr BYTE REQ_OBJECT_POSITION = 0x31;

// Request results besides the device's status byte. The module's own
// refusals carry their code (253, 250, 246) above the byte range, so no
// device status byte is ever taken for one.
constexpr int RESULT_NO_TRANSFER = 0x100;  // the transaction failed
constexpr int RESULT_REFUSAL = 0x200;
constexpr int RESULT_RESERVED = RESULT_REFUSAL | 253;  // reserved by another (the device answered 8)
constexpr int RESULT_WINDOW_REFUSED = RESULT_REFUSAL | 250;
constexpr int RESULT_UNKNOWN = RESULT_REFUSAL | 246;
constexpr BYTE kStatusReserved = 8;

// One request: answers the device's status byte, 0 for success.
int scanRequest(BYTE request, const BYTE* dataOut, size_t outSize, BYTE* dataIn, size_t inSize, BYTE* answer32);

// The inquiry of a unit into state().inquiry; answers an export result
// and fills the status record on failure.
DWORD inquire(BYTE unit);

// The 22-byte window block of the prepared scan.
std::vector<BYTE> windowBlock(const Scan& scan, const Inquiry& inquiry);

// Device sequences: start (command 0x21) and end (command 0x32).
DWORD startSequence();
DWORD endSequence();

// Records a failing device step in the status record; answers 3.
DWORD deviceStepFailed(WORD sequence, BYTE step, int result);

// The device's image data, read in blocks as the pipeline asks for lines.
class DeviceData {
public:
    DeviceData() = default;
    ~DeviceData();
    DeviceData(const DeviceData&) = delete;
    DeviceData& operator=(const DeviceData&) = delete;
    // Fills count lines of the device side's bytes per line into out;
    // answers 0 or an export result (status record filled).
    DWORD readLines(BYTE* out, size_t count);
    void free();

private:
    DWORD nextBlock();
    bool unpack(const std::vector<BYTE>& data, size_t lines, size_t lineBytes, size_t imageLines);
    std::vector<BYTE> lines_;  // unpacked lines of the current block
    size_t count_ = 0, taken_ = 0;
    bool last_ = false;
};

}  // namespace scanio
