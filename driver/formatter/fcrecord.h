// DvDataRec: the formatter's input record, filled by its caller (the
// driver core) at every document and page start of the direct road, with
// the output every byte of the formatter goes to.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

// Where the formatter's bytes go: write(context, bytes, count), in order,
// for every piece of the command stream. Set by the owner of the record.
struct FormatterOutput {
    void (*write)(void* context, const BYTE* bytes, DWORD count);
    void* context;
};

struct DvDataRec {
    void* store;         // the formatter's FormatterStore for the job; the caller never touches it
    FormatterOutput output;
    int16_t leftMargin;  // device pixels of the widened line
    uint16_t widthLimit; // 2400
    uint16_t topMargin;  // 600-dpi lines
    BYTE alignD;
    BYTE alignC;
    BYTE bitsPerPixel;   // 1 or 2
    BYTE numPlanes;      // configuration 0, 1, 3, 4 or 6
    BYTE compressSwaths; // always 1
    BYTE pageClass;      // 0 text only, 1 mixed or not classified, 2 images
    BYTE alignA;
    BYTE leftCartridge;  // left cartridge type character
    BYTE paperCode;      // 253 envelope, 254 banner, 255 other paper
    BYTE sheetFeeder;    // 0 for manual feed
    BYTE mediaCode;
    BYTE printModeCode;
    BYTE rightCartridge;
    BYTE alignB;
    BYTE alignF;
    BYTE alignE;
    BYTE envelopeOption;
    BYTE abortFlag;      // 1 once the job is aborted
};

// Cartridge configurations (numPlanes).
constexpr BYTE CONFIG_NONE = 0;
constexpr BYTE CONFIG_BLACK = 1;
constexpr BYTE CONFIG_COLOR = 3;
constexpr BYTE CONFIG_BLACK_COLOR = 4;
constexpr BYTE CONFIG_PHOTO_COLOR = 6;

constexpr BYTE PAPERCODE_ENVELOPE = 253;
constexpr BYTE PAPERCODE_BANNER = 254;
constexpr BYTE PAPERCODE_OTHER = 255;
constexpr uint16_t kDvWidthLimit = 2400;

// Every byte of the formatter goes out through here (the record's output).
void fcSend(DvDataRec* rec, const BYTE* bytes, DWORD count);
