// The swath store: raster rings, shingle codes and masks, and the order in
// which the pen groups' swaths are printed.
#include <climits>
#include <cstring>

#include "driver/formatter/fcstore.h"

extern const char kFcPrintVersion[32] = "fcprint: FC 6.31 08-Mar-00";

namespace {

// Configs other than 3, 4 and 6 count as black-only. This picks the first pen group in PrintSwath,
// the nozzle counts in LoadShingleMasks and the gap handling in FCOutputStrip.
bool blackOnly(uint8_t config) { return config != 3 && config != 4 && config != 6; }

// C++ % keeps the sign of the dividend, so a second modulo makes the result non-negative for
// positive m. For example, mod(-1, 8) = 7. Phase arithmetic and look-backs from line - 30 can go
// negative.
int mod(int32_t a, int32_t m) { return int(((a % m) + m) % m); }

// Modes 4 and 5 fill each plane's data ring in storage order through nextLine, not by line modulo
// ringSize.
bool hiRes(const FormatterStore* st) { return st->resolutionMode >= 4; }

// Where the caller's buffer holds plane p, bit-plane b (-1: not there).
int callerPlane(DvDataRec* rec, FormatterStore* st, int p, int b) {
    int planes = rec->numPlanes;
    // Any plane count other than 3, 4 or 6 is read as a single plane.
    if (planes != 3 && planes != 4 && planes != 6) planes = 1;
    // When the store's config differs from the caller's plane count, only black bit plane 0 takes
    // data, from caller plane 0. Every other plane stays blank.
    if (st->config != rec->numPlanes) return (p == 3 && b == 0) ? 0 : -1;  // envelope conversion
    if (p >= planes) return -1;
    // A second bit plane exists only for the three colour planes of a multi-plane buffer at 2 bits
    // per pixel.
    if (b != 0 && (p >= 3 || rec->bitsPerPixel != 2 || planes == 1)) return -1;
    // For example, with 4 planes at 2 bits, plane 1 bit 1 gives fcCallerPlane 2, plus 1, so caller
    // plane 3.
    return fcCallerPlane(planes, rec->bitsPerPixel == 2, p) + b;
}

BYTE* workPlane(FormatterStore* st, int p, int b) {
    // Each plane has two bit-plane rows of bytesPerLine in the work line. Plane p, bit b starts at
    // (2p + b) * bytesPerLine, so black bit 0 starts at row 6.
    return st->workLine + size_t(2 * p + b) * st->bytesPerLine;
}

// ORs black bit plane 0 into bit plane 0 of cyan, magenta and yellow over [first, end), then
// clears black there, so those dots print with the colour pen.
void foldBlack(FormatterStore* st, int first, int end) {
    BYTE* k = workPlane(st, 3, 0);
    for (int c = 0; c < 3; ++c) {
        BYTE* d = workPlane(st, c, 0);
        for (int i = first; i < end; ++i) d[i] |= k[i];
    }
    std::memset(k + first, 0, size_t(end - first));
}

// Checks every bit plane of the three colour planes and returns at the first non-zero byte.
bool colourPresent(FormatterStore* st, int first, int end) {
    for (int c = 0; c < 3; ++c)
        for (uint32_t b = 0; b < st->plane[c].bitPlanes; ++b) {
            const BYTE* d = workPlane(st, c, int(b));
            for (int i = first; i < end; ++i)
                if (d[i]) return true;
        }
    return false;
}

// Copies the caller's span into the work line (the bytes just outside an
// odd span stay clear) and applies the ink conversions of the settings.
void FormatInputRasterLine(DvDataRec* rec, FormatterStore* st, const BYTE* input, int wf, int we, int first,
                           int end) {
    uint32_t bpl = st->bytesPerLine;
    for (int p = 0; p < st->planeCount; ++p)
        for (uint32_t b = 0; b < st->plane[p].bitPlanes; ++b) {
            BYTE* d = workPlane(st, p, int(b));
            int cp = callerPlane(rec, st, p, int(b));
            // A plane the caller's buffer lacks, or a null input, leaves the plane's whole word
            // span cleared.
            if (cp >= 0 && input) {
                // The copy covers [first, end): only the span's bytes around
                // it are cleared.
                std::memset(d + wf, 0, size_t(first - wf));
                std::memcpy(d + first, input + size_t(cp) * bpl + first, size_t(end - first));
                std::memset(d + end, 0, size_t(we - end));
            } else {
                std::memset(d + wf, 0, size_t(we - wf));
            }
        }
    // Only config 4 converts inks. Envelope paper (code 253) without envelope option 1 always
    // folds black into colour. Print mode 0 folds only when the span holds some colour.
    if (st->config != 4) return;
    bool envelopeFold = rec->paperCode == 253 && rec->envelopeOption != 1;
    if (envelopeFold) foldBlack(st, wf, we);
    if (rec->printModeCode == 0 && colourPresent(st, wf, we)) foldBlack(st, wf, we);
}

// Codes 0, 2, 6, 9, 15 and 23 end the groups {0}, 1-2, 3-6, 7-9, 10-15 and 16-23. These groups
// match the mask sets of GetRasterLineShingleMask, and fcStepCode turns these codes into done.
bool lastOfGroup(uint8_t c) { return c == 0 || c == 2 || c == 6 || c == 9 || c == 15 || c == 23; }

void SetShingle(DvDataRec* rec, FormatterStore* st, int32_t line) {
    // Shingle modes 0 to 3 start a line at the first code of the one-, two-, four- or three-mask
    // group.
    static const uint8_t kStart[4] = {0, 1, 3, 7};
    int slot = mod(line, st->ringLines);
    uint8_t code = kStart[st->shingleMode & 3];
    for (int p = 0; p < st->planeCount; ++p) {
        st->plane[p].lineCode[slot] = code;
        st->plane[p].linePhase[slot] = 0;
    }
    (void)rec;
    // The rest recodes only config 4's black plane, 3.
    if (st->config != 4) return;
    FcPlane& k = st->plane[3];
    auto toThree = [&](int s) {
        uint8_t c = k.lineCode[s];
        // Only a line still at a group's first code is moved to code 7. Lines already stepped keep
        // their code.
        if (c == 0 || c == 1 || c == 3) k.lineCode[s] = 7;
    };
    // With vFactor 2 in mode 4, every black line uses the three-mask group.
    if (st->vFactor == 2 && st->resolutionMode == 4) {
        k.lineCode[slot] = 7;
        return;
    }
    if (st->vFactor != 1 || st->resolutionMode == 1) return;
    bool colour = false;
    for (int c = 0; c < 3; ++c)
        if (st->plane[c].firstByte[slot] < st->plane[c].endByte[slot]) colour = true;
    if (colour) {
        if (st->colourRun == 0) {
            int32_t from = line - 30;
            if (from < 0) from = 0;
            if (from < st->resetLine) from = st->resetLine;
            for (int32_t l = from; l <= line; ++l) toThree(mod(l, st->ringLines));
        } else {
            toThree(slot);
        }
        st->colourRun = 30;
    } else if (st->colourRun > 0) {
        toThree(slot);
        --st->colourRun;
    }
}

// Stores one raster line from the work line (nullptr: a blank line).
void ProcessRaster(DvDataRec* rec, FormatterStore* st, int32_t line, int first, int end, bool inked) {
    uint32_t bpl = st->bytesPerLine;
    int aslot = mod(line, st->ringLines);
    for (int p = 0; p < st->planeCount; ++p) {
        FcPlane& pl = st->plane[p];
        // The data slot is separate from aslot: aslot indexes the line arrays (ringLines), the
        // data slot indexes the data ring (ringSize).
        int32_t slot = hiRes(st) ? pl.nextLine : mod(line, pl.ringSize);
        int fw = -1, lw = -1;
        if (inked) {
            // The first and the last word with a dot in any bit plane: found
            // from each end, so only the blank margins are read twice over.
            auto any = [&](int w) {
                for (uint32_t b = 0; b < pl.bitPlanes; ++b) {
                    const BYTE* d = workPlane(st, p, int(b));
                    if (d[2 * w] | d[2 * w + 1]) return true;
                }
                return false;
            };
            // first and end arrive word-aligned (even), so halving gives word indexes.
            for (int w = first / 2; w < end / 2; ++w)
                if (any(w)) {
                    fw = w;
                    break;
                }
            if (fw >= 0)
                for (int w = end / 2 - 1; w >= fw; --w)
                    if (any(w)) {
                        lw = w;
                        break;
                    }
        }
        // An empty span, firstByte = bytesPerLine and endByte = 0, marks a blank line. Its data
        // slot is not written.
        if (fw < 0) {
            pl.firstByte[aslot] = int16_t(bpl);
            pl.endByte[aslot] = 0;
        } else {
            // For example, words 3 to 5 give bytes [6, 12).
            pl.firstByte[aslot] = int16_t(2 * fw);
            pl.endByte[aslot] = int16_t(2 * (lw + 1));
            for (uint32_t b = 0; b < pl.bitPlanes; ++b) {
                // The words outside the dots are zeroed, those inside copied.
                BYTE* dst = fcSlotData(st, p, int(b), slot);
                const size_t from = size_t(2 * fw), to = size_t(2 * (lw + 1));
                std::memset(dst, 0, from);
                std::memcpy(dst + from, workPlane(st, p, int(b)) + from, to - from);
                if (to < bpl) std::memset(dst + to, 0, bpl - to);
            }
        }
        // In hi-res even a blank line uses up a ring slot, so fcDataSlot can count back from
        // nextLine.
        if (hiRes(st))
            pl.nextLine = (pl.nextLine + 1) % pl.ringSize;
        else
            pl.nextLine = line + 1;
    }
    st->storedLine = line;
    // SetShingle reads the colour spans just stored for this slot, so it must run after the loop.
    SetShingle(rec, st, line);
    ++st->lineCount;
    // Once the lines the next pass needs have arrived, the pass is printed.
    if (st->lineCount >= st->dueCount) PrintSwath(rec, line, false);
}

void feedBlank(DvDataRec* rec, FormatterStore* st) {
    // A blank line still counts toward dueCount and can trigger swaths.
    int32_t line = st->lastLine + 1;
    ProcessRaster(rec, st, line, 0, 0, false);
    st->lastLine = line;
}

int phaseOf(FormatterStore* st, int32_t line) { return st->vFactor == 2 ? mod(line, 4) : mod(line, 2); }

// Restarts the rings at the target line less its phase, keeping the paper
// position: the lines skipped become paper advance.
bool jumpTo(DvDataRec* rec, FormatterStore* st, int32_t line) {
    int n = phaseOf(st, line);
    int32_t start = line - n;
    // Fails when the restart would not move past the lines already stored or would go behind the
    // head.
    if (start <= st->lastLine || start - 1 < st->headLine) return false;
    int32_t head = st->headLine;
    ResetBuffers(start, rec);
    st->pendingAdvance += (start - 1) - head;
    st->lastLine = start - 1;
    for (int i = 0; i < n; ++i) feedBlank(rec, st);
    return true;
}

void doGroup(DvDataRec* rec, FormatterStore* st, int group, int32_t line) {
    SwathMargins(rec, group, line);
    // An empty margin span means the group has no dots at this pass.
    if (st->nextFirstByte < st->nextEndByte) {
        st->lineSeen = 0;
        // A held swath is sent before the new one is rotated, since rotation reuses the swath
        // buffers. The advance gathered so far then goes with the new swath as pendingMove.
        if (st->heldSwath) OutputSwath(rec);
        if (Rotate(rec, group, line)) {
            st->heldSwath = true;
            st->pendingMove += st->pendingAdvance;
            st->pendingAdvance = 0;
        }
    } else if (group == kGroupColour && st->colourAltFlag) {
        // An empty colour pass still flips colourState between 1 and 2, so the alternation stays
        // in step.
        st->colourState = st->colourState == 1 ? 2 : 1;
    }
}

bool linesRemain(FormatterStore* st, int32_t line) {
    // Nothing has been stored since the last reset.
    if (st->storedLine < st->resetLine) return false;
    for (int p = 0; p < st->planeCount; ++p) {
        const FcPlane& pl = st->plane[p];
        if (hiRes(st)) {
            int32_t n = fcPlaneNozzles(st, p);
            int32_t bottom = line + (st->dueCount - st->lineCount) - (n + pl.rowOffset) * 2 + 1;
            if (bottom <= st->storedLine) return true;
        } else if (pl.passMark[0] <= st->storedLine) {
            return true;
        }
    }
    return false;
}

}  // namespace

int fcCallerPlane(int config, bool twoBits, int p) {
    // The photo pen's banks print black, light cyan and light magenta; the
    // imaging lays those inks out as light cyan, light magenta, black.
    static const int kPhotoPen[3] = {2, 0, 1};
    // Config 6 stores black, light cyan and light magenta as planes 3 to 5. The caller holds them
    // at 5, 3 and 4.
    const int single = config == 6 && p >= 3 ? 3 + kPhotoPen[p - 3] : p;
    if (!twoBits || config == 1) return single;
    // With two bits, colour plane c takes caller planes 2c and 2c + 1, and later planes move up by
    // 3. For example, black 3 goes to 6.
    return single < 3 ? 2 * single : single + 3;
}

BYTE* fcSlotData(FormatterStore* st, int plane, int bitPlane, int32_t slot) {
    FcPlane& pl = st->plane[plane];
    int c = slot / pl.linesPerChunk;
    return pl.chunk[bitPlane][c] + size_t(slot % pl.linesPerChunk) * st->bytesPerLine;
}

int32_t fcDataSlot(FormatterStore* st, int plane, int32_t line) {
    const FcPlane& pl = st->plane[plane];
    if (hiRes(st)) return mod(pl.nextLine - (st->storedLine + 1 - line), pl.ringSize);
    return mod(line, pl.ringSize);
}

uint8_t fcLineCode(FormatterStore* st, int plane, int32_t line) {
    // Lines outside [resetLine, storedLine] report done, so no pass prints them.
    if (line < st->resetLine || line > st->storedLine || line < 0) return kFcCodeDone;
    return st->plane[plane].lineCode[mod(line, st->ringLines)];
}

uint16_t fcPlaneNozzles(FormatterStore* st, int plane) {
    return uint16_t(st->swathHeight + st->plane[plane].extraNozzles);
}

// Returns the group's plane count, 0 when the planes are absent. Any group other than colour or
// photo is the black group: plane 3 under config 4, else plane 0.
int fcGroupPlanes(FormatterStore* st, int group, int planes[3]) {
    if (group == kGroupColour) {
        if (st->planeCount < 3) return 0;
        planes[0] = 0, planes[1] = 1, planes[2] = 2;
        return 3;
    }
    if (group == kGroupPhoto) {
        if (st->planeCount < 6) return 0;
        planes[0] = 3, planes[1] = 4, planes[2] = 5;
        return 3;
    }
    planes[0] = st->config == 4 ? 3 : 0;
    return 1;
}

bool fcInterlaced(FormatterStore* st, int group) {
    // Mode 5 interlaces every group. Mode 4 interlaces all but config 4's black.
    if (st->resolutionMode == 5) return true;
    if (st->resolutionMode == 4) return group != kGroupBlack || st->config != 4;
    return false;
}

uint8_t GetShingleMode(DvDataRec* rec) {
    FormatterStore* st = fcStore(rec);
    // The result, 0 to 3, indexes SetShingle's start codes. Media codes above 5 fall back to 1 at
    // 2 bpp, else 0.
    uint8_t def = st->bpp == 2 ? 1 : 0;
    uint8_t media = rec->mediaCode, pmc = rec->printModeCode, cfg = st->config;
    if (media > 5) return def;
    switch (pmc) {
    case 0: return 0;
    case 4:
        if (media == 2) return (cfg == 3 || cfg == 4) ? 2 : 1;
        return 1;
    case 5: return 2;
    case 2:
        if (media == 2) return 2;
        // For example, print mode 2 on media 1 gives 2 for config 4 and 3 for other configs.
        if (media == 1 || media == 3) return cfg == 4 ? 2 : 3;
        if (cfg == 0 || cfg == 1) return rec->pageClass == 2 ? 3 : 0;
        if (cfg == 4) return rec->pageClass == 2 ? 1 : 0;
        return 1;
    default: return def;
    }
}

// Within each set the masks are disjoint and together cover all 16 bits. So the codes of a group,
// stepped through with their phases, give each bit to one pass.
void LoadShingleMasks(FormatterStore* st) {
    static const uint16_t k2[2] = {0xAAAA, 0x5555};
    static const uint16_t k4[4] = {0x8888, 0x4444, 0x2222, 0x1111};
    static const uint16_t k3[3] = {0x9292, 0x4949, 0x2424};
    static const uint16_t k6[6] = {0x8282, 0x4141, 0x2020, 0x1010, 0x0808, 0x0404};
    static const uint16_t k8[8] = {0x8080, 0x4040, 0x2020, 0x1010, 0x0808, 0x0404, 0x0202, 0x0101};
    std::memcpy(st->masks2, k2, sizeof k2);
    std::memcpy(st->masks4, k4, sizeof k4);
    std::memcpy(st->masks3, k3, sizeof k3);
    std::memcpy(st->masks6, k6, sizeof k6);
    std::memcpy(st->masks8, k8, sizeof k8);
    static const int kNozzles[3] = {64, 208, 192};
    for (int t = 0; t < 3; ++t) {
        // For nozzle counts 64, 208 and 192, each code's entry falls to 0 at its group's last
        // code. For example, b = 64 gives codes 3 to 6 the values 48, 32, 16 and 0. For 192, codes
        // 10 to 15 get 160, 128, 96, 64, 32 and 0.
        int b = kNozzles[t];
        uint16_t* e = st->passOffset[t];
        std::memset(e, 0, sizeof st->passOffset[t]);
        e[1] = uint16_t(b / 2);
        e[3] = uint16_t(b - b / 4);
        e[4] = uint16_t(b - b / 2);
        e[5] = uint16_t(b - 3 * b / 4);
        if (b == 64) {
            e[7] = 44, e[8] = 24;
        } else if (b == 208) {
            e[7] = 140, e[8] = 72;
        } else {
            e[7] = uint16_t(b - b / 3), e[8] = uint16_t(b - 2 * b / 3);
        }
        for (int k = 1; k <= 5; ++k) e[9 + k] = uint16_t(b - k * b / 6);
    }
    // Black-only configs use 192 black nozzles in modes 3 and up, else 208. Config 4 uses 192.
    // Config 6 keeps its black count unchanged.
    if (blackOnly(st->config))
        st->blackNozzles = st->resolutionMode >= 3 ? 192 : 208;
    else if (st->config == 4)
        st->blackNozzles = 192;
    if (st->config == 3 || st->config == 4 || st->config == 6) st->colourNozzles = 64;
}

uint16_t GetRasterLineShingleMask(FormatterStore* st, int plane, int slot, int half) {
    uint8_t code = st->plane[plane].lineCode[slot];
    int phase = st->plane[plane].linePhase[slot];
    // Code 0 and done print the whole word.
    if (code == 0 || code >= 24) return 0xFFFF;
    if (code <= 2) {
        if (st->resolutionMode == 4 && st->swInterlaced) return 0xFFFF;
        // For example, code 2 at phase 0 gives masks2[1] = 0x5555.
        return st->masks2[mod(phase + code - 1, 2)];
    }
    if (code <= 6) {
        if (st->resolutionMode == 5) return 0xFFFF;
        // Here the phase is ignored: codes 3 and 4 take masks4[0] or masks4[3] by half, and codes
        // 5 and 6 take masks4[2] or masks4[1].
        if (st->resolutionMode == 4 && (st->config == 3 || st->config == 4)) {
            if (code <= 4) return half ? st->masks4[3] : st->masks4[0];
            return half ? st->masks4[1] : st->masks4[2];
        }
        return st->masks4[mod(phase + code - 3, 4)];
    }
    if (code <= 9) return st->masks3[mod(phase + code - 7, 3)];
    if (code <= 15) return st->masks6[mod(phase + code - 10, 6)];
    // Mode 5 splits eight-mask codes into nibble halves: codes 16 to 19 take 0xF0F0, codes 20 to
    // 23 take 0x0F0F.
    if (st->resolutionMode == 5) return code <= 19 ? 0xF0F0 : 0x0F0F;
    return st->masks8[mod(phase + code - 16, 8)];
}

uint16_t GetRasterLineShingleMask2(FormatterStore* st, int plane, int slot) {
    uint8_t code = st->plane[plane].lineCode[slot];
    int phase = st->plane[plane].linePhase[slot];
    // Codes 3 to 6 alternate the two-mask halves by phase. Codes 7, 8 and 9 take the complement of
    // masks3[1], masks3[0] and masks3[2].
    switch (code) {
    case 3:
    case 5: return st->masks2[mod(phase, 2)];
    case 4:
    case 6: return st->masks2[mod(phase + 1, 2)];
    case 7: return 0xB6B6;
    case 8: return 0x6D6D;
    case 9: return 0xDBDB;
    default: return 0xFFFF;
    }
}

void fcStepCode(FormatterStore* st, int plane, int32_t line) {
    uint8_t& c = st->plane[plane].lineCode[mod(line, st->ringLines)];
    // Done stays done, and a group's last code becomes done after its pass.
    if (c >= kFcCodeDone) return;
    c = lastOfGroup(c) ? kFcCodeDone : uint8_t(c + 1);
}

void ResetBuffers(int32_t line, DvDataRec* rec) {
    FormatterStore* st = fcStore(rec);
    // headLine is the line before the ring's first line, the base for the paper advance of jumpTo.
    st->headLine = line - 1;
    st->lineCount = 0;
    st->dueCount = st->swathHeight;
    st->colourRun = 0;
    st->passIndex = 4;
    st->resetLine = line;
    st->storedLine = line - 1;
    int shift = st->shingleMode & 3;
    for (int p = 0; p < st->planeCount; ++p) {
        FcPlane& pl = st->plane[p];
        pl.nextLine = hiRes(st) ? 0 : line;
        pl.passLines = 0;
        // Every line starts done with an empty span, so unfilled slots never print.
        std::memset(pl.lineCode, kFcCodeDone, size_t(st->ringLines));
        for (int32_t i = 0; i < st->ringLines; ++i) {
            pl.firstByte[i] = int16_t(st->bytesPerLine);
            pl.endByte[i] = 0;
            pl.linePhase[i] = 0;
        }
        pl.passMark[0] = line;
        if (hiRes(st)) {
            int32_t n = fcPlaneNozzles(st, p);
            bool third = st->config == 4 && p == 3 &&
                         (st->resolutionMode == 4 || (st->resolutionMode == 5 && st->shingleMode == 3));
            // For example, 64 nozzles at shift 2 give d = 16. With rowOffset 0, big = -48, so the
            // marks are -115 and -96.
            int32_t d = third ? n / 3 : (n >> shift);
            int32_t big = d - n - pl.rowOffset;
            pl.passMark[1] = 2 * big - 3 - d;
            pl.passMark[2] = 2 * big;
        }
    }
    if (hiRes(st)) {
        st->passIndex = 5;
        // Hi-res starts at pass index 5. For example, swathHeight 64 at shift 2 gives 13 lines
        // due.
        st->dueCount = (st->swathHeight >> shift) - 3;
    }
    for (uint16_t& c : st->blackPassCounter) c = 0;
}

void FCOutputStrip(DvDataRec* rec, BYTE* planeBuffer, int32_t line, int32_t firstByte, int32_t endByte) {
    FormatterStore* st = fcStore(rec);
    // Strips are ignored without a store, buffers or an open page.
    if (!st || !st->hasBuffers || !st->pageOpen) return;
    // The bound keeps doubling and line + 1 within int32.
    if (line < 0 || line > (INT32_MAX - 4) / 2) return;
    if (st->resolutionMode == 1) line *= 2;
    int32_t bpl = st->bytesPerLine;
    // The span is the caller's word; it never reaches past a line.
    if (firstByte < 0) firstByte = 0;
    if (endByte > bpl) endByte = bpl;
    bool inked = planeBuffer && firstByte < endByte;
    // A line at or before the last one stored is dropped.
    if (line <= st->lastLine) return;

    int32_t gap = line - st->lastLine - 1;
    if (gap > 0) {
        // For black-only work off envelope paper with no shingling, the lines after ink (lineSeen)
        // are fed blank one at a time. The remaining gap is then skipped by jumpTo.
        if (blackOnly(st->config) && rec->paperCode != 253 && st->shingleMode == 0) {
            while (st->lineSeen && gap > 0) {
                feedBlank(rec, st);
                --gap;
            }
            if (gap > 0 && !jumpTo(rec, st, line))
                while (st->lastLine + 1 < line) feedBlank(rec, st);
        } else {
            // Gaps up to ringLines lines, plus 212 outside print mode 0, are fed as blank lines.
            // Longer gaps first print what is stored, then jump.
            int32_t limit = st->ringLines + (st->printModeCode != 0 ? 212 : 0);
            if (gap <= limit) {
                while (st->lastLine + 1 < line) feedBlank(rec, st);
            } else {
                FlushBuffers(rec, false);
                if (!jumpTo(rec, st, line))
                    while (st->lastLine + 1 < line) feedBlank(rec, st);
            }
        }
    }

    int wf = 0, we = 0;
    if (inked) {
        // The span widens to whole words. For example, bytes [5, 9) become [4, 10).
        wf = firstByte & ~1;
        we = (endByte + 1) & ~1;
        FormatInputRasterLine(rec, st, planeBuffer, wf, we, firstByte, endByte);
    }
    ProcessRaster(rec, st, line, wf, we, inked);
    if (inked) st->lineSeen = 1;
    st->lastLine = line;
    if (st->resolutionMode == 1) {
        ProcessRaster(rec, st, line + 1, wf, we, inked);
        st->lastLine = line + 1;
    }
}

void PrintSwath(DvDataRec* rec, int32_t line, bool final) {
    FormatterStore* st = fcStore(rec);
    // Black-only configs print just the black group. Config 4 adds black after colour, and config
    // 6 adds photo.
    int first = blackOnly(st->config) ? kGroupBlack : kGroupColour;
    int second = st->config == 4 ? kGroupBlack : st->config == 6 ? kGroupPhoto : -1;
    for (int guard = 0; guard < 64; ++guard) {
        // A negative advance means no pass is due.
        int32_t adv = hiRes(st) ? HiResPreSwathAdjust(rec, line) : PreSwathAdjust(rec, line);
        if (adv < 0) break;
        st->pendingAdvance += adv;
        doGroup(rec, st, first, line);
        if (second >= 0) doGroup(rec, st, second, line);
        int32_t next = hiRes(st) ? HiResPostSwathAdjust(rec, line) : PostSwathAdjust(rec, line);
        if (next < 0) next = 0;
        // The post-adjustment gives the lines until the next pass is due.
        st->dueCount = st->lineCount + next;
        // Hi-res passes alternate between index 5 and 6, moving the due count 3 lines later or
        // earlier.
        if (st->passIndex == 5) {
            st->passIndex = 6;
            st->dueCount += 3;
        } else if (st->passIndex == 6) {
            st->passIndex = 5;
            st->dueCount -= 3;
        }
        // Low-res keeps looping only while another pass is due on the same lines. The guard caps
        // this at 64 rounds.
        if (next != 0 || hiRes(st)) break;
    }
    // With empty next margins, OutputSwath sends the held swath as the last one.
    if (final && st->heldSwath) {
        st->nextFirstByte = st->bytesPerLine;
        st->nextEndByte = 0;
        OutputSwath(rec);
    }
}

void FlushBuffers(DvDataRec* rec, bool final) {
    FormatterStore* st = fcStore(rec);
    int32_t advanced = 0;
    // Each round acts as if the lines still due had arrived, blank. It moves the line by the
    // missing count and prints at that line until no stored line is left.
    for (int guard = 0; guard < 100000 && linesRemain(st, st->storedLine + advanced); ++guard) {
        int32_t step = st->dueCount - st->lineCount;
        if (step < 0) step = 0;
        advanced += step;
        st->lineCount = st->dueCount;
        PrintSwath(rec, st->storedLine + advanced, false);
        if (step == 0 && st->dueCount <= st->lineCount) {
            // A pass that asks for nothing: move on by one line.
            st->dueCount = st->lineCount + 1;
        }
    }
    if (final && st->heldSwath) {
        st->nextFirstByte = st->bytesPerLine;
        st->nextEndByte = 0;
        OutputSwath(rec);
    }
}
