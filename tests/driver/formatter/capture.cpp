/*
 * Gives the formatter an output whose callback appends each written byte run to the
 * CaptureDevice's vector.
 */
#include "tests/driver/formatter/capture.h"

namespace {

void capture(void* device, const BYTE* bytes, DWORD count) {
    auto* dev = static_cast<CaptureDevice*>(device);
    dev->bytes.insert(dev->bytes.end(), bytes, bytes + count);
}

}  // namespace

FormatterOutput CaptureDevice::output() { return FormatterOutput{capture, this}; }
