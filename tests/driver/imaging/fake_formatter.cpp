/*
 * Implements the formatter entry points on one process-wide FakeFormatter. Each call appends its
 * name to calls, except FCOutputStrip, which instead stores the strip's line, byte range and a
 * copy of planeBufferBytes bytes of the buffer. resetFakeFormatter clears everything recorded and
 * sets the copy size, so tests call it before a job.
 */
#include "tests/driver/imaging/fake_formatter.h"

#include "driver/formatter/fcintfc.h"

FakeFormatter& fakeFormatter() {
    static FakeFormatter f;
    return f;
}

void resetFakeFormatter(size_t planeBufferBytes) {
    fakeFormatter() = FakeFormatter{};
    fakeFormatter().planeBufferBytes = planeBufferBytes;
}

int FCStartDoc(DvDataRec* rec) {
    fakeFormatter().calls.push_back("FCStartDoc");
    static int store;
    // rec->store is set only when startDocResult is non-zero, pointing at a static int. FCEndDoc
    // resets it to null.
    if (fakeFormatter().startDocResult) rec->store = &store;
    return fakeFormatter().startDocResult;
}
int FCStartPage(DvDataRec*) {
    fakeFormatter().calls.push_back("FCStartPage");
    return fakeFormatter().startPageResult;
}
void FCOutputStrip(DvDataRec*, BYTE* planeBuffer, int32_t line, int32_t firstByte, int32_t endByte) {
    FakeFormatter& f = fakeFormatter();
    RecordedStrip s{line, firstByte, endByte, {}};
    // A null buffer records the strip with an empty planes copy.
    if (planeBuffer) s.planes.assign(planeBuffer, planeBuffer + f.planeBufferBytes);
    f.strips.push_back(std::move(s));
}
void FCEndPage(DvDataRec*) { fakeFormatter().calls.push_back("FCEndPage"); }
void FCEndDoc(DvDataRec* rec) {
    fakeFormatter().calls.push_back("FCEndDoc");
    rec->store = nullptr;
}
