// Printer output through the device state's 32 KB buffer.
#include "driver/core/output.h"

#include <cstring>

#include "driver/core/guard.h"
#include "driver/core/pdev.h"
#include "platform/engine/printer.h"

namespace {

// Writes count bytes of the output buffer, going on after a short write
// until all are taken; false when a write takes nothing, fails or faults.
bool writeAll(PDEV* pdev, DWORD count) {
    DWORD done = 0;
    while (done < count) {
        DWORD written = 0;
        BYTE* from = pdev->outputBuffer + done;
        DWORD left = count - done;
        BOOL ok = guarded([&] { return EngWritePrinter(pdev->printerHandle, from, left, &written); }, FALSE);
        if (!ok || written == 0) return false;
        done += written < left ? written : left;
    }
    return true;
}

}  // namespace

void SendCommand(PDEV* pdev, const BYTE* bytes, DWORD count) {
    if (pdev == nullptr || bytes == nullptr) return;
    DWORD sent = 0;
    while (sent < count) {
        DWORD piece = count - sent < kOutputBufferSize ? count - sent : kOutputBufferSize;
        std::memcpy(pdev->outputBuffer, bytes + sent, piece);
        if (!writeAll(pdev, piece)) {
            pdev->docState |= DOC_PAGE_OR_ABORT;  // the job is aborted; the rest is dropped
            return;
        }
        sent += piece;
    }
}

void myWrite(PDEV* pdev, const void* data, DWORD count) {
    if (pdev == nullptr || data == nullptr) return;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    pdev->qemf.streamOffset += count;
    while (count > 0) {
        if (static_cast<DWORD>(pdev->outputFill) + count < kOutputBufferSize) {
            std::memcpy(pdev->outputBuffer + pdev->outputFill, bytes, count);
            pdev->outputFill = static_cast<USHORT>(pdev->outputFill + count);
            return;
        }
        if (pdev->outputFill > 0) _myWriteSpool(pdev);
        DWORD piece = count < kOutputBufferSize ? count : kOutputBufferSize;
        std::memcpy(pdev->outputBuffer, bytes, piece);
        pdev->outputFill = static_cast<USHORT>(piece);
        bytes += piece;
        count -= piece;
    }
}

DWORD _myWriteSpool(PDEV* pdev) {
    if (pdev == nullptr) return 0;
    DWORD fill = pdev->outputFill;
    pdev->outputFill = 0;
    if (fill == 0) return 0;
    // Once a write has failed the stream has a hole: later bytes would only
    // land at the wrong offsets, so nothing more is sent.
    if (pdev->qemf.streamBroken) return 0;
    if (!writeAll(pdev, fill)) {
        pdev->qemf.streamBroken = 1;
        return 0;
    }
    return fill;
}
