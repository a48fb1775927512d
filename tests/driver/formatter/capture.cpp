#include "tests/driver/formatter/capture.h"

void SendCommand(PDEV* pdev, const BYTE* bytes, DWORD count) {
    auto* dev = reinterpret_cast<CaptureDevice*>(pdev);
    dev->bytes.insert(dev->bytes.end(), bytes, bytes + count);
}
