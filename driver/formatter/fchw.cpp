// The hardware command layer: job, page and paper commands.
#include <cstring>
#include <initializer_list>

#include "driver/formatter/fcstore.h"

namespace {

// Low byte first: the job string's fields are little-endian, unlike the big-endian swath header.
void putLE16(BYTE* p, uint32_t v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}

// Copies a short command into a 16-byte stack buffer for fcSend; the longest list passed in this
// file has 11 bytes.
void send(DvDataRec* rec, std::initializer_list<BYTE> bytes) {
    BYTE buf[16];
    DWORD n = 0;
    for (BYTE b : bytes) buf[n++] = b;
    fcSend(rec, buf, n);
}

}  // namespace

// Drops the bytes when there is no record, nothing to send or no write callback; otherwise the
// output callback gets its own context with them.
void fcSend(DvDataRec* rec, const BYTE* bytes, DWORD count) {
    if (!rec || count == 0 || !rec->output.write) return;
    rec->output.write(rec->output.context, bytes, count);
}

void HwStartPrintJob(DvDataRec* rec) {
    FormatterStore* st = fcStore(rec);
    // Eight fixed bytes, then ten 16-bit fields filling bytes 8..27, three of them scaled by
    // hFactor.
    BYTE s[28] = {0x1B, 0x2A, 0x81, 0x00, 0x1C, 'Q', 'J', 0x00};
    putLE16(s + 8, 1);
    putLE16(s + 10, 300u * st->hFactor);
    putLE16(s + 12, st->layoutCode);
    putLE16(s + 14, 2400u * st->hFactor);
    putLE16(s + 16, 3300u * st->hFactor);
    putLE16(s + 18, rec->bitsPerPixel);
    putLE16(s + 20, st->leftMargin);
    putLE16(s + 22, st->topMargin);
    putLE16(s + 24, rec->alignB);
    putLE16(s + 26, 8);
    fcSend(rec, s, sizeof s);
    // Only resolution mode 1 sends the start mark, and startMarkSent remembers it for HwEndJob.
    if (st->resolutionMode == 1) {
        send(rec, {0x1B, 0x2A, 0x07, 0x76, 0x01});
        st->startMarkSent = true;
    }
}

void HwPaperLoad(DvDataRec* rec) {
    FormatterStore* st = fcStore(rec);
    // 500 for media codes 0 and 1 unless paper code is 253, otherwise 900; it goes big-endian into
    // the command's sixth and seventh bytes.
    uint32_t v = (rec->mediaCode <= 1 && rec->paperCode != 253) ? 500 : 900;
    send(rec, {0x1B, 0x2A, 0x6D, 0x00, 0x14, BYTE(v >> 8), BYTE(v), 0x02, 0x00, 0x01, 0xF0});
    send(rec, {0x1B, 0x2A, 0x07, 0x63});
    // Clearing the flag keeps HwEndPage and OutputSwath from loading paper a second time on this
    // page.
    st->paperLoadPending = false;
}

void FCSetHeadTypes(DvDataRec*) {}

void HwStartPage(DvDataRec* rec) {
    FormatterStore* st = fcStore(rec);
    // The paper load is deferred to whichever comes first: the first OutputSwath or HwEndPage.
    st->paperLoadPending = true;
    FCSetHeadTypes(rec);
    if (rec->paperCode == 254) FCSetBannerMode(rec, 1);
    st->colourState = 2;
    st->altState = 1;
    st->lastDir = 2;
}

void HwEndPage(DvDataRec* rec) {
    FormatterStore* st = fcStore(rec);
    if (st->paperLoadPending) HwPaperLoad(rec);
    FCEjectPage(rec);
    if (rec->paperCode == 254) FCSetBannerMode(rec, 0);
}

void HwEndJob(DvDataRec* rec) {
    FormatterStore* st = fcStore(rec);
    // The end mark answers the start mark of this job, whatever mode the
    // last page was in, so the two always come in pairs.
    if (st->startMarkSent) send(rec, {0x1B, 0x2A, 0x07, 0x76, 0x00});
    st->startMarkSent = false;
    // An aborted job ends with an eject instead of the closing command.
    if (rec->abortFlag == 1)
        FCEjectPage(rec);
    else
        send(rec, {0x1B, 0x2A, 0x82, 0x00, 0x00, 0x00, 0x00, 0xAC});
}

void FCSetBannerMode(DvDataRec* rec, int on) {
    if (!rec) return;
    send(rec, {0x1B, 0x2A, 0x07, 0x74, BYTE(on ? 1 : 0)});
}

void FCEjectPage(DvDataRec* rec) {
    if (!rec) return;
    send(rec, {0x1B, 0x2A, 0x07, 0x65});
}

void FcFormFeed(DvDataRec* rec) { FCEjectPage(rec); }

void FCSetPaperSource(DvDataRec* rec) {
    if (!rec) return;
    send(rec, {0x1B, 0x2A, 0x07, 0x73, BYTE(rec->sheetFeeder ? '0' : '1')});
}

void FCSendCartridgeHome(DvDataRec* rec) {
    if (!rec) return;
    send(rec, {0x1B, 0x2A, 0x05, 0x01});
}

void FCInstallCartridge(DvDataRec* rec) {
    if (!rec) return;
    send(rec, {0x1B, 0x2A, 0x05, 0x00});
}
