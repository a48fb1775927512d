// The K3820's TWAIN data source: the scanner through Scanio (loaded by
// name), one page per transfer from the device's document feeder. The
// feeder is the machine setting "ScannerFeeder" (sheets waiting, 1 when
// unset); each page transferred takes one sheet. The source's own dialog
// is not offered: enabling the source makes a page ready at once.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/byteorder.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/ipc/globalmem.h"
#include "platform/twain/twain.h"
#include "platform/window/window.h"
#include "scanio/exports.h"
#include "scanio/records.h"

#ifdef K3820DS_SECOND
// The product name that identityOf reports; defining K3820DS_SECOND selects the second name.
constexpr char K3820DS_PRODUCT[] = "Torvane K3820 Scanner (2)";
#else
constexpr char K3820DS_PRODUCT[] = "Torvane K3820 Scanner";
#endif

namespace {

// Private message posted to the application's window on enable; DAT_EVENT answers it with
// MSG_XFERREADY once the application's loop passes it back.
constexpr UINT kXferReadyMessage = WM_APP + 0x3E0;
// The largest scan area in 1/1200 inch: 10200 is 8.5 inches across and 14040 is 11.7 inches down,
// and scanPage clamps frames into it.
constexpr long kGlassWidth = 10200;   // 1/1200 inch
constexpr long kGlassLength = 14040;
// Preferred memory-transfer buffer reported by DAT_SETUPMEMXFER, between its 4096 minimum and
// 65536 maximum.
constexpr TW_UINT32 kPreferredBuffer = 16384;

// One scanned page, kept until a setting, a layout, an enable or the end of a transfer replaces it
// with an empty Page; scanned lets the info and transfer calls reuse it instead of scanning again.
struct Page {
    bool scanned = false;
    int width = 0, height = 0, bitsPerPixel = 0;
    DWORD deviceRowBytes = 0;
    std::vector<BYTE> rows;  // top row first, as the device delivers
    size_t memRow = 0;       // rows already handed out by the memory transfer
};

// All state of the source, reached through ds() by every entry point; settings stored here take
// effect at the next scan.
struct SourceState {
    bool open = false;
    bool enabled = false;
    HWND parent = 0;
    // Set by fail and kept until DAT_STATUS reads it, which resets it to TWCC_SUCCESS.
    TW_UINT16 condition = TWCC_SUCCESS;
    TW_UINT16 pixelType = TWPT_BW;
    double xres = 300, yres = 300;
    double brightness = 0, highlight = 255, shadow = 0, gamma = 1.0;
    TW_FRAME frame{};
    HMODULE scanio = 0;
    // Device handle filled by ZD_Open, used while open is true.
    DWORD handle = 0;
    Page page;
};

// One state per loaded copy of this module, made at first use.
SourceState& ds() {
    static SourceState s;
    return s;
}

// Sheets waiting: the setting read as an integer, 1 when unset; a value that is not a number
// counts as 0, an empty feeder.
int feederSheets() {
    try {
        return std::stoi(machine::setting("ScannerFeeder", "1"));
    } catch (...) {
        return 0;
    }
}

// Records the condition for DAT_STATUS and returns the TWAIN failure code, so each failing path is
// a single return.
TW_UINT16 fail(TW_UINT16 condition) {
    ds().condition = condition;
    return TWRC_FAILURE;
}

// A zeroed status block with its size filled in; each Scanio call gets a fresh one.
scanio::ScanStatus freshStatus() {
    scanio::ScanStatus s{};
    s.size = sizeof s;
    return s;
}

// Scans one page of the current settings into ds().page.
bool scanPage() {
    SourceState& s = ds();
    Page& p = s.page;
    // A page already scanned is reused, so DAT_IMAGEINFO followed by a transfer scans only once.
    if (p.scanned) return true;
    auto command = procAs<ZD_CommandFn>(s.scanio, "ZD_Command");
    auto read = procAs<ZD_ReadFn>(s.scanio, "ZD_Read");
    // Without either export there is no scan, and the lock is never taken.
    if (!command || !read) return false;
    scanio::ScanStatus st = freshStatus();

    // Device data type and bits per sample follow the TWAIN pixel type; any type other than grey
    // or RGB scans as one-bit line art.
    BYTE type = scanio::TYPE_LINEART, bits = 1;
    if (s.pixelType == TWPT_GRAY) type = scanio::TYPE_GRAY, bits = 8;
    if (s.pixelType == TWPT_RGB) type = scanio::TYPE_COLOUR, bits = 8;
    const WORD xres = WORD(std::lround(s.xres)), yres = WORD(std::lround(s.yres));
    // Frame edges arrive in inches; at1200 turns them into device units, so 0.5 inch becomes 600.
    auto at1200 = [](TW_FIX32 f) { return long(std::lround(fromFix32(f) * 1200.0)); };
    const long left = std::clamp(at1200(s.frame.Left), 0L, kGlassWidth - 1);
    const long top = std::clamp(at1200(s.frame.Top), 0L, kGlassLength - 1);
    // Right and bottom name the last unit inside the frame, hence the minus one, and never fall
    // before left or top: a frame from 0 to 8.5 inches becomes 0 to 10199, and 9 inches clamps to
    // 10199 as well.
    const long right = std::clamp(at1200(s.frame.Right) - 1, left, kGlassWidth - 1);
    const long bottom = std::clamp(at1200(s.frame.Bottom) - 1, top, kGlassLength - 1);

    DWORD lock = 0;
    // Command 1 must succeed and return kLockGranted; otherwise nothing was taken and nothing is
    // handed back.
    if (command(s.handle, 1, nullptr, &lock, &st) != 0 || lock != scanio::kLockGranted) return false;
    bool ok = false;
    // do/while(false) lets every failure break out to the single hand-back of the lock at the end.
    do {
        scanio::SizeQuery q{};
        q.size = sizeof q;
        q.dataType = type;
        q.bits = bits;
        q.xres = xres;
        q.yres = yres;
        q.left = WORD(left);
        q.top = WORD(top);
        q.right = WORD(right);
        q.bottom = WORD(bottom);
        scanio::ScanSize size{};
        st = freshStatus();
        // Command 5 reports bytes per line and the line count for the query; a zero in either ends
        // the scan as a failure.
        if (command(s.handle, 5, &q, &size, &st) != 0 || !size.bytesPerLine || !size.lines) break;

        // The window block starts with kMax in its first two bytes, and every other field sits at
        // its scanio::win offset, little-endian.
        BYTE window[80] = {};
        putU16(window, scanio::win::kMax);
        window[scanio::win::TYPE] = type;
        window[scanio::win::BITS] = bits;
        putU16(window + scanio::win::XRES, xres);
        putU16(window + scanio::win::YRES, yres);
        putU16(window + scanio::win::LEFT, unsigned(left));
        putU16(window + scanio::win::TOP, unsigned(top));
        putU16(window + scanio::win::RIGHT, unsigned(right));
        putU16(window + scanio::win::BOTTOM, unsigned(bottom));
        putU16(window + scanio::win::MAX_LEVEL, 255);
        // Brightness 0 to 1000 lowers the black-and-white threshold.
        const long threshold = std::clamp(128L - std::lround(s.brightness * 100.0 / 1000.0), 1L, 255L);
        // Examples: brightness 1000 gives 128 - 100 = 28, -1000 gives 228, and 0 leaves 128; the
        // clamp keeps the result within 1 to 255.
        putU16(window + scanio::win::THRESHOLD, unsigned(threshold));
        // Highlight stays within 1 to 255 and shadow stays below it, so highlight 0 with shadow 50
        // becomes 1 and 0.
        const unsigned high = unsigned(std::clamp(std::lround(s.highlight), 1L, 255L));
        const unsigned low = unsigned(std::clamp(std::lround(s.shadow), 0L, long(high) - 1));
        for (size_t at : {scanio::win::GRAY_HIGH, scanio::win::RED_HIGH, scanio::win::GREEN_HIGH, scanio::win::BLUE_HIGH})
            putU16(window + at, high);
        for (size_t at :
             {scanio::win::GRAY_SHADOW, scanio::win::RED_SHADOW, scanio::win::GREEN_SHADOW, scanio::win::BLUE_SHADOW})
            putU16(window + at, low);
        window[scanio::win::HALFTONE] = 1;
        BYTE mode[36] = {};
        putU16(mode, scanio::mode::kMax);
        scanio::ScanParams params{};
        params.size = sizeof params;
        // Gamma goes to the device in thousandths: 1.0 is 1000 and 2.2 is 2200.
        params.gamma = LONG(std::lround(s.gamma * 1000.0));
        params.window = window;
        params.mode = mode;
        st = freshStatus();
        // 0x21 sends the parameters and 0x31 follows; if either fails, the scan ends before any
        // row is read.
        if (command(s.handle, 0x21, &params, nullptr, &st) != 0) break;
        st = freshStatus();
        if (command(s.handle, 0x31, nullptr, nullptr, &st) != 0) break;
        p.deviceRowBytes = size.bytesPerLine;
        // The buffer holds every row at the device's row length and starts filled with 0xFF, so
        // bytes the device never delivers stay 0xFF.
        p.rows.assign(size_t(size.bytesPerLine) * size.lines, 0xFF);
        size_t got = 0;
        bool readOk = true;
        while (got < p.rows.size()) {
            DWORD produced = 0;
            st = freshStatus();
            // Each read asks for at most 16 rows: with 320 bytes per line that is 5120 bytes, and
            // the last piece asks only for what is left.
            DWORD want = DWORD(std::min<size_t>(p.rows.size() - got, size_t(size.bytesPerLine) * 16));
            // A failed call, an empty read or a count larger than asked for all abandon the page.
            if (read(s.handle, p.rows.data() + got, want, &produced, &st) != 0 || produced == 0 || produced > want) {
                readOk = false;
                break;
            }
            got += produced;
        }
        st = freshStatus();
        // Command 0x32 is sent whether or not reading succeeded, before the lock goes back.
        command(s.handle, 0x32, nullptr, nullptr, &st);
        if (!readOk) break;
        p.bitsPerPixel = s.pixelType == TWPT_BW ? 1 : s.pixelType == TWPT_GRAY ? 8 : 24;
        // Pixels per row come from the device's row length: 320 bytes is 2560 line-art pixels, 320
        // grey pixels or 106 colour pixels, by integer division.
        p.width = s.pixelType == TWPT_BW ? int(size.bytesPerLine * 8)
                  : s.pixelType == TWPT_GRAY ? int(size.bytesPerLine)
                                             : int(size.bytesPerLine / 3);
        p.height = int(size.lines);
        p.scanned = true;
        ok = true;
    } while (false);
    st = freshStatus();
    // The lock value from command 1 is passed back here, after success and after any failure past
    // the lock.
    command(s.handle, 0x41, &lock, nullptr, &st);
    return ok;
}

// Row length rounded up to whole 32-bit words, as a DIB needs: 2550 one-bit pixels need 319 bytes
// and get 320, and 3 colour pixels need 9 bytes and get 12.
DWORD paddedRow(const Page& p) { return DWORD(((p.width * p.bitsPerPixel + 31) / 32) * 4); }

// The page as a device-independent bitmap: header, colour table, bits bottom row first.
HGLOBAL makeDib(const Page& p, double xres, double yres) {
    const DWORD row = paddedRow(p);
    const int colours = p.bitsPerPixel == 1 ? 2 : p.bitsPerPixel == 8 ? 256 : 0;
    // A 40-byte header, then 4 bytes per table entry (2 entries for line art, 256 for grey, none
    // for colour), then the padded rows.
    const size_t bytes = 40 + size_t(colours) * 4 + size_t(row) * size_t(p.height);
    // GHND zeroes the block, so unwritten header fields such as compression are 0, and so is each
    // row's padding.
    HGLOBAL h = GlobalAlloc(GHND, bytes);
    if (!h) return 0;
    BYTE* b = static_cast<BYTE*>(GlobalLock(h));
    putU32(b, 40);
    putU32(b + 4, uint32_t(p.width));
    // A positive height marks the rows as stored bottom row first.
    putU32(b + 8, uint32_t(p.height));
    putU16(b + 12, 1);
    putU16(b + 14, unsigned(p.bitsPerPixel));
    putU32(b + 20, row * uint32_t(p.height));
    // Resolution is given in pixels per metre: 300 dpi times 39.37 inches per metre gives 11811.
    putU32(b + 24, uint32_t(std::lround(xres * 39.37)));
    putU32(b + 28, uint32_t(std::lround(yres * 39.37)));
    putU32(b + 32, uint32_t(colours));
    BYTE* table = b + 40;
    for (int i = 0; i < colours; ++i) {
        // Line art maps index 0 to black and 1 to white; for grey, each index is its own level.
        BYTE v = colours == 2 ? BYTE(i ? 255 : 0) : BYTE(i);
        table[i * 4] = table[i * 4 + 1] = table[i * 4 + 2] = v;
    }
    BYTE* bits = table + colours * 4;
    // At most a padded row of the device's bytes is copied, so a row keeps its zero tail.
    const size_t copy = std::min<size_t>(p.deviceRowBytes, row);
    for (int y = 0; y < p.height; ++y) {
        const BYTE* src = p.rows.data() + size_t(y) * p.deviceRowBytes;
        // Device row y lands at row height-1-y, which turns the top-first page into bottom-first
        // bits.
        BYTE* dst = bits + size_t(p.height - 1 - y) * row;
        if (p.bitsPerPixel == 24) {
            for (int x = 0; x < p.width; ++x) {
                // A DIB stores colour pixels blue first, so red and blue trade places.
                dst[x * 3] = src[x * 3 + 2];
                dst[x * 3 + 1] = src[x * 3 + 1];
                dst[x * 3 + 2] = src[x * 3];
            }
        } else {
            std::memcpy(dst, src, copy);
        }
    }
    GlobalUnlock(h);
    return h;
}

// Takes one sheet from the feeder count; an empty or unreadable feeder is left as it is.
void takeSheet() {
    const int sheets = feederSheets();
    if (sheets > 0) machine::setSetting("ScannerFeeder", std::to_string(sheets - 1));
}

// Answers a GET with a newly allocated one-value container, whose handle goes to the caller in
// cap->hContainer.
TW_UINT16 oneValueReply(TW_CAPABILITY* cap, TW_UINT16 type, TW_UINT32 value) {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    if (!h) return fail(TWCC_LOWMEMORY);
    auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(h));
    one->ItemType = type;
    one->Item = value;
    GlobalUnlock(h);
    cap->ConType = TWON_ONEVALUE;
    cap->hContainer = h;
    return TWRC_SUCCESS;
}

TW_UINT16 capability(TW_UINT16 msg, TW_CAPABILITY* cap) {
    SourceState& s = ds();
    if (!cap) return fail(TWCC_BADVALUE);
    // GET and GETCURRENT both report the current value of the few capabilities answered here; any
    // other capability fails with TWCC_BADCAP.
    if (msg == MSG_GET || msg == MSG_GETCURRENT) {
        switch (cap->Cap) {
        // The feeder counts as loaded while the setting shows at least one sheet.
        case CAP_FEEDERLOADED: return oneValueReply(cap, TWTY_BOOL, feederSheets() > 0 ? 1 : 0);
        case ICAP_PIXELFLAVOR: return oneValueReply(cap, TWTY_UINT16, TWPF_CHOCOLATE);
        case ICAP_UNITS: return oneValueReply(cap, TWTY_UINT16, TWUN_INCHES);
        case ICAP_PIXELTYPE: return oneValueReply(cap, TWTY_UINT16, s.pixelType);
        case ICAP_XRESOLUTION: return oneValueReply(cap, TWTY_FIX32, fix32Bits(toFix32(s.xres)));
        case ICAP_YRESOLUTION: return oneValueReply(cap, TWTY_FIX32, fix32Bits(toFix32(s.yres)));
        default: return fail(TWCC_BADCAP);
        }
    }
    if (msg != MSG_SET) return fail(TWCC_BADPROTOCOL);
    // SET takes only a one-value container, and the block size is checked before it is read.
    if (cap->ConType != TWON_ONEVALUE || GlobalSize(cap->hContainer) < sizeof(TW_ONEVALUE)) return fail(TWCC_BADVALUE);
    const auto* one = static_cast<const TW_ONEVALUE*>(GlobalLock(cap->hContainer));
    if (!one) return fail(TWCC_BADVALUE);
    // The value is copied out so the container can be unlocked before validation.
    const TW_ONEVALUE v = *one;
    GlobalUnlock(cap->hContainer);
    // Item read as TW_FIX32 bits; each case below uses either this value or the raw Item.
    const double fixed = fromFix32(fix32FromBits(v.Item));
    switch (cap->Cap) {
    case ICAP_PIXELTYPE:
        // Pixel type is taken as a plain integer, not fixed point, and only values up to TWPT_RGB
        // are accepted.
        if (v.Item > TWPT_RGB) return fail(TWCC_BADVALUE);
        s.pixelType = TW_UINT16(v.Item);
        break;
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
        // Resolutions outside 50 to 1200 dpi are refused, and the old value stays.
        if (fixed < 50 || fixed > 1200) return fail(TWCC_BADVALUE);
        (cap->Cap == ICAP_XRESOLUTION ? s.xres : s.yres) = fixed;
        break;
    case ICAP_BRIGHTNESS:
        if (fixed < -1000 || fixed > 1000) return fail(TWCC_BADVALUE);
        s.brightness = fixed;
        break;
    // Highlight and shadow are stored unchecked; scanPage clamps them when it builds the window.
    case ICAP_HIGHLIGHT: s.highlight = fixed; break;
    case ICAP_SHADOW: s.shadow = fixed; break;
    case ICAP_GAMMA:
        if (fixed <= 0) return fail(TWCC_BADVALUE);
        s.gamma = fixed;
        break;
    default: return fail(TWCC_BADCAP);
    }
    // Any accepted setting drops the scanned page, so the next transfer scans again with the new
    // value.
    s.page = Page{};
    return TWRC_SUCCESS;
}

void identityOf(TW_IDENTITY* id) {
    // Zeroing first keeps every string terminated, including the product name, which strncpy
    // copies one character short of the field.
    std::memset(id, 0, sizeof *id);
    id->Version.MajorNum = 1;
    id->Version.Language = TWLG_USA;
    id->Version.Country = TWCY_USA;
    std::strcpy(id->Version.Info, "1.0");
    id->ProtocolMajor = 1;
    id->ProtocolMinor = 6;
    id->SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::strcpy(id->Manufacturer, "Torvane");
    std::strcpy(id->ProductFamily, "K3820");
    std::strncpy(id->ProductName, K3820DS_PRODUCT, sizeof(TW_STR32) - 1);
}

TW_UINT16 control(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    SourceState& s = ds();
    switch (dat) {
    case DAT_IDENTITY:
        if (!data) return fail(TWCC_BADVALUE);
        if (msg == MSG_GET) {
            // The caller's Id survives the refill.
            TW_UINT32 keep = static_cast<TW_IDENTITY*>(data)->Id;
            identityOf(static_cast<TW_IDENTITY*>(data));
            static_cast<TW_IDENTITY*>(data)->Id = keep;
            return TWRC_SUCCESS;
        }
        if (msg == MSG_OPENDS) {
            if (s.open) return fail(TWCC_SEQERROR);
            // Scanio is loaded by name on each open and freed on close or when opening fails.
            s.scanio = LoadLibraryA("Scanio.dll");
            auto open = s.scanio ? procAs<ZD_OpenFn>(s.scanio, "ZD_Open") : nullptr;
            scanio::ScanStatus st = freshStatus();
            // If ZD_Open fails, the library is freed again so a later open starts from nothing.
            if (!open || open(&s.handle, 0, &st) != 0) {
                if (s.scanio) FreeLibrary(s.scanio);
                s.scanio = 0;
                return fail(TWCC_OPERATIONERROR);
            }
            s.open = true;
            s.page = Page{};
            return TWRC_SUCCESS;
        }
        if (msg == MSG_CLOSEDS) {
            if (!s.open) return fail(TWCC_SEQERROR);
            // ZD_Close is called only if it is exported; the library is freed either way.
            if (auto close = procAs<ZD_CloseFn>(s.scanio, "ZD_Close")) {
                scanio::ScanStatus st = freshStatus();
                close(s.handle, &st);
            }
            FreeLibrary(s.scanio);
            s.scanio = 0;
            // Closing also clears enabled, so after a later open the source must be enabled again.
            s.open = s.enabled = false;
            return TWRC_SUCCESS;
        }
        return fail(TWCC_BADPROTOCOL);
    case DAT_CAPABILITY: return capability(msg, static_cast<TW_CAPABILITY*>(data));
    case DAT_USERINTERFACE: {
        auto* ui = static_cast<TW_USERINTERFACE*>(data);
        if (msg == MSG_ENABLEDS) {
            // A second enable without a disable, or a missing interface block, is a sequence
            // error.
            if (!ui || s.enabled) return fail(TWCC_SEQERROR);
            s.enabled = true;
            s.parent = ui->hParent;
            s.page = Page{};
            // No dialog is shown: the posted message becomes MSG_XFERREADY when the application
            // passes it to DAT_EVENT.
            PostMessageA(s.parent, kXferReadyMessage, 0, 0);
            return TWRC_SUCCESS;
        }
        if (msg == MSG_DISABLEDS) {
            if (!s.enabled) return fail(TWCC_SEQERROR);
            s.enabled = false;
            return TWRC_SUCCESS;
        }
        return fail(TWCC_BADPROTOCOL);
    }
    case DAT_EVENT: {
        auto* ev = static_cast<TW_EVENT*>(data);
        if (!ev || msg != MSG_PROCESSEVENT) return fail(TWCC_BADPROTOCOL);
        const MSG* m = static_cast<const MSG*>(ev->pEvent);
        // Only this source's message, to the window it was enabled with and while enabled, counts
        // as its event; everything else goes back to the application.
        if (s.enabled && m && m->message == kXferReadyMessage && m->hwnd == s.parent) {
            ev->TWMessage = MSG_XFERREADY;
            return TWRC_DSEVENT;
        }
        ev->TWMessage = MSG_NULL;
        return TWRC_NOTDSEVENT;
    }
    case DAT_PENDINGXFERS: {
        auto* pending = static_cast<TW_PENDINGXFERS*>(data);
        if (msg != MSG_ENDXFER && msg != MSG_RESET) return fail(TWCC_BADPROTOCOL);
        // Count is always 0 because each transfer is one page; ending or resetting discards that
        // page, so the next transfer scans afresh.
        if (pending) pending->Count = 0;
        s.page = Page{};
        return TWRC_SUCCESS;
    }
    case DAT_SETUPMEMXFER: {
        auto* setup = static_cast<TW_SETUPMEMXFER*>(data);
        if (!setup) return fail(TWCC_BADVALUE);
        setup->MinBufSize = 4096;
        setup->MaxBufSize = 65536;
        setup->Preferred = kPreferredBuffer;
        return TWRC_SUCCESS;
    }
    case DAT_STATUS: {
        auto* status = static_cast<TW_STATUS*>(data);
        if (!status) return fail(TWCC_BADVALUE);
        // Hands back the last failure once; a second query reads TWCC_SUCCESS.
        status->ConditionCode = s.condition;
        s.condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    default: return fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 image(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    SourceState& s = ds();
    // Every image operation needs an open source.
    if (!s.open) return fail(TWCC_SEQERROR);
    switch (dat) {
    case DAT_IMAGELAYOUT: {
        auto* layout = static_cast<TW_IMAGELAYOUT*>(data);
        if (!layout) return fail(TWCC_BADVALUE);
        if (msg == MSG_SET) {
            const double w = fromFix32(layout->Frame.Right) - fromFix32(layout->Frame.Left);
            const double h = fromFix32(layout->Frame.Bottom) - fromFix32(layout->Frame.Top);
            // A frame must have positive width and height; its edges are clamped to the glass only
            // at scan time.
            if (w <= 0 || h <= 0) return fail(TWCC_BADVALUE);
            s.frame = layout->Frame;
            s.page = Page{};
            return TWRC_SUCCESS;
        }
        if (msg == MSG_GET) {
            layout->Frame = s.frame;
            layout->DocumentNumber = layout->PageNumber = layout->FrameNumber = 1;
            return TWRC_SUCCESS;
        }
        return fail(TWCC_BADPROTOCOL);
    }
    case DAT_IMAGEINFO: {
        auto* info = static_cast<TW_IMAGEINFO*>(data);
        if (!info || msg != MSG_GET) return fail(TWCC_BADPROTOCOL);
        // Info scans the page when needed, so ImageWidth and ImageLength match what the transfer
        // delivers; an empty feeder fails.
        if (feederSheets() <= 0 || !scanPage()) return fail(TWCC_OPERATIONERROR);
        std::memset(info, 0, sizeof *info);
        info->XResolution = toFix32(s.xres);
        info->YResolution = toFix32(s.yres);
        info->ImageWidth = s.page.width;
        info->ImageLength = s.page.height;
        info->SamplesPerPixel = s.page.bitsPerPixel == 24 ? 3 : 1;
        for (int i = 0; i < info->SamplesPerPixel; ++i) info->BitsPerSample[i] = s.page.bitsPerPixel == 1 ? 1 : 8;
        info->BitsPerPixel = TW_INT16(s.page.bitsPerPixel);
        info->PixelType = TW_INT16(s.pixelType);
        return TWRC_SUCCESS;
    }
    case DAT_IMAGENATIVEXFER: {
        if (msg != MSG_GET || !data) return fail(TWCC_BADPROTOCOL);
        if (feederSheets() <= 0 || !scanPage()) return fail(TWCC_OPERATIONERROR);
        // The DIB handle goes to the application; the page stays until ENDXFER or RESET.
        HGLOBAL dib = makeDib(s.page, s.xres, s.yres);
        if (!dib) return fail(TWCC_LOWMEMORY);
        *static_cast<TW_HANDLE*>(data) = dib;
        // A sheet is counted only after the DIB exists.
        takeSheet();
        return TWRC_XFERDONE;
    }
    case DAT_IMAGEMEMXFER: {
        auto* xfer = static_cast<TW_IMAGEMEMXFER*>(data);
        if (msg != MSG_GET || !xfer || !xfer->Memory.TheMem) return fail(TWCC_BADVALUE);
        // The feeder is checked only before the first strip; later strips continue the page
        // already scanned.
        if (!s.page.scanned && (feederSheets() <= 0 || !scanPage())) return fail(TWCC_OPERATIONERROR);
        Page& p = s.page;
        const DWORD row = paddedRow(p);
        // Only whole padded rows fit a buffer: 16384 bytes with 320-byte rows take 51 rows.
        const size_t fit = xfer->Memory.Length / row;
        if (fit == 0) return fail(TWCC_BADVALUE);
        // Never more rows than remain: a 100-row page sent 51 at a time gives 51, then 49.
        const size_t rows = std::min<size_t>(fit, size_t(p.height) - p.memRow);
        BYTE* out = static_cast<BYTE*>(xfer->Memory.TheMem);
        // The zeroing leaves each row's padding 0 when the device row is shorter than the padded
        // one.
        std::memset(out, 0, rows * row);
        // Rows go out top row first, in the device's byte order, each cut to the padded length.
        for (size_t r = 0; r < rows; ++r)
            std::memcpy(out + r * row, p.rows.data() + (p.memRow + r) * p.deviceRowBytes,
                        std::min<size_t>(row, p.deviceRowBytes));
        xfer->Compression = 0;
        xfer->BytesPerRow = row;
        xfer->Columns = TW_UINT32(p.width);
        xfer->Rows = TW_UINT32(rows);
        xfer->XOffset = 0;
        // YOffset is the first row of this strip, counted from the top.
        xfer->YOffset = TW_UINT32(p.memRow);
        xfer->BytesWritten = TW_UINT32(rows * row);
        p.memRow += rows;
        // While rows remain, the application asks again; the last strip takes a sheet and ends the
        // transfer.
        if (p.memRow < size_t(p.height)) return TWRC_SUCCESS;
        takeSheet();
        return TWRC_XFERDONE;
    }
    default: return fail(TWCC_BADPROTOCOL);
    }
}

}  // namespace

TWAIN_EXPORT TW_UINT16 DS_Entry(TW_IDENTITY*, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    // The caller's identity is not looked at; the data group alone picks control or image
    // handling.
    if (dg == DG_CONTROL) return control(dat, msg, data);
    if (dg == DG_IMAGE) return image(dat, msg, data);
    return fail(TWCC_BADPROTOCOL);
}
