// DrvDocumentEvent and the steps it runs.
#include "driverui/docevents.h"

#include <cstring>
#include <vector>

#include "driverui/devmode_rules.h"
#include "driverui/library.h"
#include "driverui/paper.h"
#include "driverui/printer_devmode.h"
#include "driverui/printer_info.h"
#include "driverui/printerkey/printerkey.h"
#include "driverui/resources.h"
#include "driverui/spooler_api.h"
#include "platform/base/byteorder.h"
#include "platform/base/debug.h"
#include "platform/base/lasterror.h"
#include "platform/base/wstr.h"
#include "platform/gdi/docevent.h"
#include "platform/gdi/gdi.h"
#include "platform/registry/registry.h"

namespace {

// Wraps ExtEscape so callers can pass untyped buffers; when there is no output buffer, the
// escape's return value is the only answer.
int escape(HDC dc, int code, int inSize, const void* in, int outSize = 0, void* out = nullptr) {
    return ExtEscape(dc, code, inSize, static_cast<LPCSTR>(in), outSize, static_cast<LPSTR>(out));
}

// The code is sent as a four-byte DWORD to the query-support escape, and any positive answer
// counts as supported.
bool supported(HDC dc, int code) {
    DWORD c = DWORD(code);
    return escape(dc, kEscQuerySupport, sizeof c, &c) > 0;
}

// A DC that records QEMF: the driver knows QUERYQEMFMODE and answers it.
bool isQemfDC(HDC dc) { return supported(dc, kEscQueryQemfMode) && escape(dc, kEscQueryQemfMode, 0, nullptr) != 0; }

// Builds the DC's record at CREATEDCPRE and RESETDCPRE.
int buildDevmode(HANDLE printer, LPWSTR device, const DEVMODEW* app, bool atCreation, PVOID out) {
    // out is the caller's DEVMODEW* slot. The record is allocated here, and its ownership passes
    // through the slot until the matching POST event hands it to freeDevmode.
    auto** slot = static_cast<DEVMODEW**>(out);
    auto* dm = new (std::nothrow) DriverDevmode;
    if (!dm || !slot) {
        delete dm;
        SetLastError(ERROR_INVALID_DATA);
        return DOCUMENTEVENT_FAILURE;
    }
    // Cleared before MakeDeviceMode, so any private field it does not set starts at 0.
    std::memset(dm, 0, sizeof *dm);
    // A result with bit 0x8000 set is a failure. The slot is cleared so the caller is not left
    // holding a deleted record.
    if (MakeDeviceMode(printer, resourceLibrary(), dm, device, app, DM_MODIFY | DM_COPY) & 0x8000) {
        delete dm;
        *slot = nullptr;
        SetLastError(ERROR_INVALID_DATA);
        return DOCUMENTEVENT_FAILURE;
    }
    // The geometry is in the dots the rendering driver prints, which for a
    // quality other than 300 or 600 dpi is one of those two.
    const SHORT resolution = PrintedResolution(dm);
    // Only positive qualities are rewritten; negative quality codes stay in the record as codes.
    if (dm->dm.dmPrintQuality > 0) dm->dm.dmPrintQuality = resolution;
    GetPaperFormat(dm->dmPageGeometry, GetPaperIndex(dm->dm.dmPaperSize), dm, dm->dm.dmOrientation, resolution);
    // atCreation tells the budget whether the DC is being made or reset.
    dm->dmBandMemory = bandMemoryBudget(dm, atCreation);
    // Runs last because it reads the spool type that MakeDeviceMode left, and it keeps a playback
    // type as it is.
    SetSpoolType(printer, dm);
    *slot = &dm->dm;
    return DOCUMENTEVENT_SUCCESS;
}

// in points at the slot that buildDevmode filled. The cast back relies on dm being DriverDevmode's
// first member, the same thing buildDevmode's &dm->dm relies on.
void freeDevmode(PVOID in) {
    auto* dm = *static_cast<DEVMODEW**>(in);
    delete reinterpret_cast<DriverDevmode*>(dm);
}

// Shared by both enumeration passes: the first only counts into count, and the second copies into
// records and stops at room, which holds the first pass's count.
struct FontWalk {
    std::vector<BYTE>* records = nullptr;  // null while counting
    size_t count = 0;
    size_t room = 0;
};

// A font that is not a device font qualifies; a device font qualifies only when it is TrueType.
bool qualifies(DWORD fontType) { return !(fontType & DEVICE_FONTTYPE_ENUM) || (fontType & TRUETYPE_FONTTYPE); }

// Returning 1 lets EnumFontFamiliesW continue, and 0 ends the walk. Each record is 64 bytes: the
// face name as 32 little-endian UTF-16 units, cut by wcsCopyBounded and padded with zeros, so
// "Arial" gives 'A',0,'r',0,... followed by zero bytes.
int fontCallback(const LOGFONTW* lf, const TEXTMETRICW*, DWORD fontType, LPARAM param) {
    auto* walk = reinterpret_cast<FontWalk*>(param);
    if (!qualifies(fontType)) return 1;
    if (!walk->records) {
        ++walk->count;
        return 1;
    }
    // A family added since the count is not copied: the list holds what was counted.
    if (walk->count >= walk->room) return 0;
    WCHAR face[kFontRecordBytes / 2] = {};
    wcsCopyBounded(face, kFontRecordBytes / 2, lf->lfFaceName);
    BYTE* rec = walk->records->data() + walk->count * kFontRecordBytes;
    for (int i = 0; i < kFontRecordBytes / 2; ++i) {
        rec[2 * i] = BYTE(face[i]);
        rec[2 * i + 1] = BYTE(face[i] >> 8);
    }
    ++walk->count;
    return 1;
}

// The list is sent only to a DC that knows both escapes and answers the QEMF query with a positive
// value. Example: 40 qualifying families make a 2560-byte escape.
void sendFontList(HDC dc) {
    if (!supported(dc, kEscQueryQemfMode) || !supported(dc, kEscSetFontList)) return;
    if (escape(dc, kEscQueryQemfMode, 0, nullptr) <= 0) return;
    FontWalk count;
    EnumFontFamiliesW(dc, nullptr, fontCallback, reinterpret_cast<LPARAM>(&count));
    // Families can change between the two passes. The copy pass never writes past the counted
    // room, and an empty copy sends nothing.
    if (count.count == 0) return;
    std::vector<BYTE> records(count.count * kFontRecordBytes, 0);
    FontWalk copy{&records, 0, count.count};
    EnumFontFamiliesW(dc, nullptr, fontCallback, reinterpret_cast<LPARAM>(&copy));
    if (copy.count == 0) return;
    escape(dc, kEscSetFontList, int(copy.count * kFontRecordBytes), records.data());
}

// in points at the DOCINFOW pointer, so a null in and a null output name both reach startDocFlags
// as no output. Traced: "LPT1:" gives a no-ink byte of 0 and no output-to-file escape, while
// "C:\job.prn" gives 1 and sends it. The no-ink byte is always sent; alignment and cartridge data
// go only to a DC that does not record QEMF.
void startDoc(HANDLE printer, HDC dc, PVOID in) {
    const DOCINFOW* di = in ? *static_cast<const DOCINFOW* const*>(in) : nullptr;
    BYTE noInk = 0;
    bool toFile = false;
    startDocFlags(di ? di->lpszOutput : nullptr, &noInk, &toFile);
    escape(dc, kEscSetNoInkCount, 1, &noInk);
    if (toFile) escape(dc, kEscSetOutputToFile, 0, nullptr);
    if (!isQemfDC(dc)) {
        SendAlignment(printer, dc);
        SendCartridgeIds(printer, dc);
    }
}

// An answer of 2 selects one bitmap resource and any other nonzero answer selects the other; 0
// means no manual duplex, so nothing is sent.
void sendDuplexBitmap(HDC dc) {
    if (!supported(dc, kEscQueryManualDuplex) || !supported(dc, kEscSetDuplexBitmap)) return;
    int answer = escape(dc, kEscQueryManualDuplex, 0, nullptr);
    if (answer == 0) return;
    DWORD size = 0;
    const void* dib = FindBitmapResource(answer == 2 ? 1181 : 1182, &size);
    if (!dib || size == 0) {
        OutputDebugStringA("PrtDrv : No duplex bitmap\n");
        return;
    }
    escape(dc, kEscSetDuplexBitmap, int(size), dib);
}

}  // namespace

extern "C" int DrvDocumentEvent(HANDLE printer, HDC dc, int event, ULONG inSize, PVOID in, ULONG, PVOID out) {
    ensureLibraryStarted();
    OutputDebugStringA("DrvDocumentEvent\n");
    switch (event) {
        case DOCUMENTEVENT_CREATEDCPRE: {
            const auto* pre = static_cast<const DOCEVENT_CREATEDCPRE*>(in);
            if (!pre) {
                SetLastError(ERROR_INVALID_DATA);
                return DOCUMENTEVENT_FAILURE;
            }
            // The DOCEVENT_CREATEDCPRE record supplies the device name and the application's
            // devmode, and the built record goes back through out.
            return buildDevmode(printer, pre->pszDevice, pre->pdm, true, out);
        }
        case DOCUMENTEVENT_RESETDCPRE:
            // At reset, in points at the application's DEVMODEW pointer; a null in passes no
            // application devmode.
            return buildDevmode(printer, nullptr, in ? *static_cast<DEVMODEW* const*>(in) : nullptr, false, out);
        case DOCUMENTEVENT_CREATEDCPOST:
            if (!in || inSize == 0) return DOCUMENTEVENT_FAILURE;
            // The POST events hand back the slot that was filled at the PRE event, and its record
            // is deleted before any escape is sent.
            freeDevmode(in);
            if (isQemfDC(dc))
                sendFontList(dc);
            else
                SendCartridgeIds(printer, dc);
            return DOCUMENTEVENT_SUCCESS;
        case DOCUMENTEVENT_RESETDCPOST:
            // Unlike creation, reset also refuses an empty slot.
            if (!in || inSize == 0 || !*static_cast<DEVMODEW**>(in)) return DOCUMENTEVENT_FAILURE;
            freeDevmode(in);
            if (isQemfDC(dc))
                sendFontList(dc);
            else
                SendCartridgeIds(printer, dc);
            return DOCUMENTEVENT_SUCCESS;
        case DOCUMENTEVENT_STARTDOC:
            startDoc(printer, dc, in);
            return DOCUMENTEVENT_SUCCESS;
        case DOCUMENTEVENT_STARTPAGE:
            return DOCUMENTEVENT_SUCCESS;
        case DOCUMENTEVENT_ENDDOC:
            sendDuplexBitmap(dc);
            // The answer is the ink-report escape's own result, which is 0 when the device gave no
            // report.
            return UpdateInkCounters(printer, dc);
        default:
            return DOCUMENTEVENT_UNSUPPORTED;
    }
}

// A playback spool type is never changed. An unreadable printer, a different print processor, or a
// direct or raw-only printer each give SPOOLTYPE_SYSTEM. An empty processor name leaves the type
// as it was unless the attributes override it.
void SetSpoolType(HANDLE printer, DriverDevmode* dm) {
    if (dm->dmSpoolType == SPOOLTYPE_PLAYBACK) return;
    PrinterInfo info;
    if (!readPrinterInfo2A(printer, &info)) {
        dm->dmSpoolType = SPOOLTYPE_SYSTEM;
        return;
    }
    if (!info.printProcessor.empty()) {
        if (!strEqualNoCase(toUtf8(info.printProcessor), kPackagePrintProcessor)) {
            dm->dmSpoolType = SPOOLTYPE_SYSTEM;
        } else {
            dm->dmSpoolType = SPOOLTYPE_RAW;
            std::string datatype = toUtf8(info.datatype);
            // Starts at RAW and takes the spool type of the Datatypes entry whose name matches the
            // printer's datatype, ignoring case. The table ends at an entry with an empty name,
            // and when names repeat the last match wins.
            for (const auto* e = Datatypes; e->name[0]; ++e)
                if (strEqualNoCase(e->name, datatype)) dm->dmSpoolType = e->spoolType;
        }
    }
    // Checked after the processor, so these attributes override whatever type was chosen above.
    if (info.attributes & (PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_RAW_ONLY)) dm->dmSpoolType = SPOOLTYPE_SYSTEM;
}

std::string friendlyNameForReading(HANDLE printer) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (readPrinterData(printer, u"OriginalFriendlyName", &type, &data) != ERROR_SUCCESS) return printerkey::kDefaultName;
    // The value is UTF-16 written without its terminator: end it by the size read.
    std::string name = toUtf8(textFromData(data));
    // A name of kFriendlyNameMax bytes or more is cut to kFriendlyNameMax - 1 bytes of UTF-8.
    if (name.size() >= printerkey::kFriendlyNameMax) name.resize(printerkey::kFriendlyNameMax - 1);
    return name;
}

void SendCartridgeIds(HANDLE printer, HDC dc) {
    HKEY key = 0;
    if (printerkey::openPrinterKey(friendlyNameForReading(printer), KEY_READ, &key) != ERROR_SUCCESS) return;
    // Both identities start at 0, and the two bytes are sent after the key is closed; a printer
    // whose key cannot be opened gets no escape at all.
    BYTE ids[2] = {0, 0};
    printerkey::readByte(key, printerkey::kCartLeft, &ids[0]);
    printerkey::readByte(key, printerkey::kCartRight, &ids[1]);
    RegCloseKey(key);
    escape(dc, kEscSetCartridgeIds, 2, ids);
}

void SendAlignment(HANDLE printer, HDC dc) {
    HKEY key = 0;
    if (printerkey::openPrinterKey(friendlyNameForReading(printer), KEY_READ, &key) != ERROR_SUCCESS) return;
    BYTE right = 0;
    printerkey::readByte(key, printerkey::kCartRight, &right);
    // Indexes into the alignment names: A..F, or with a photo cartridge the photo values around C and D.
    static const int plain[6] = {0, 1, 2, 3, 4, 5};
    static const int photo[6] = {6, 7, 2, 3, 8, 9};
    // A photo cartridge in the right slot selects the photo order.
    const int* order = right == printerkey::kCartPhoto ? photo : plain;
    BYTE payload[6];
    for (int i = 0; i < 6; ++i) {
        // Each byte starts at its default before the stored value is read over it.
        payload[i] = printerkey::kAlignDefaults[order[i]];
        printerkey::readByte(key, printerkey::kAlignValues[order[i]], &payload[i]);
    }
    RegCloseKey(key);
    escape(dc, kEscSetAlignment, 6, payload);
}

int UpdateInkCounters(HANDLE printer, HDC dc) {
    // The 56-byte report is read as 14 four-byte words through getU32; the buffer starts zeroed,
    // so any word the escape did not fill reads as 0.
    BYTE report[kInkReportBytes] = {};
    int answer = escape(dc, kEscGetInkReport, 0, nullptr, kInkReportBytes, report);
    // An answer of 0 means there is no report, and nothing is counted.
    if (answer == 0) return 0;
    auto word = [&](int i) { return DWORD(getU32(report + 4 * i)); };
    PrinterInfo info;
    if (!readPrinterInfo2(printer, &info)) return answer;
    // The name is read through a second handle opened with use access. Unlike
    // friendlyNameForReading there is no default name here: without the data, no counter is
    // updated.
    HANDLE use = openPrinter(info.printerName.c_str(), kPrinterAccessUse);
    if (!use) return answer;
    DWORD type = 0;
    std::vector<BYTE> data;
    bool named = readPrinterData(use, u"OriginalFriendlyName", &type, &data) == ERROR_SUCCESS;
    closePrinter(use);
    if (!named) return answer;
    std::string name = toUtf8(textFromData(data));

    HKEY key = 0;
    if (printerkey::openPrinterKey(name, KEY_READ, &key) != ERROR_SUCCESS) return answer;
    BYTE left = 0, right = 0;
    printerkey::readByte(key, printerkey::kCartLeft, &left);
    printerkey::readByte(key, printerkey::kCartRight, &right);
    RegCloseKey(key);

    using printerkey::kCurValues;
    using printerkey::kLifeValues;
    std::vector<printerkey::InkAddition> adds;
    // Traced: a colour left cartridge with a black right one gives words 1..3 to the current and
    // life values, word 0 to both, and the pages entry, nine additions in all.
    if (left == printerkey::kCartColor || left == printerkey::kCartColorAlt) {
        for (int i = 1; i <= 3; ++i) adds.push_back({kCurValues[i], word(i)});
        for (int i = 1; i <= 3; ++i) adds.push_back({kLifeValues[i], word(i)});
    }
    if (right == printerkey::kCartBlack || right == printerkey::kCartBlackAlt) {
        adds.push_back({kCurValues[0], word(0)});
        adds.push_back({kLifeValues[0], word(0)});
    } else if (right == printerkey::kCartPhoto) {
        for (int i = 4; i <= 6; ++i) adds.push_back({kCurValues[i], word(i)});
        for (int i = 4; i <= 6; ++i) adds.push_back({kLifeValues[i], word(i)});
    }
    // The page count, words 9 and 10 added together, is added whatever cartridges are fitted.
    adds.push_back({printerkey::kLifePages, word(9) + word(10)});
    printerkey::addToValues(name, adds);
    // Every path after a nonzero answer returns that answer, whether or not any counter was
    // written.
    return answer;
}
