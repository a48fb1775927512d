/*
 * Drives one TWAIN acquisition through the source manager's entry point. It opens the manager on a
 * parent window, opens the source whose product name starts with the device name, sets the scan
 * mode's pixel type, frame, resolution and tone, and then takes pages while the feeder stays
 * loaded. Each page becomes a global-memory device-independent bitmap, and its handle goes into a
 * block of 4-byte slots. Capability containers returned by the source are kept in m_containers and
 * freed after Acquire or in the destructor.
 */
#include "controlcentre/services/twainsession.h"

#include <cmath>
#include <cstring>

#include "controlcentre/services/mfpservices.h"
#include "platform/base/byteorder.h"
#include "platform/base/module.h"
#include "platform/imaging/dib.h"
#include "platform/ipc/globalmem.h"
#include "platform/window/window.h"

namespace {

// Compared as a prefix of the source's product name, so longer names also match.
constexpr char kDeviceName[] = "Torvane K3820";

struct ModeSetting {
    TW_UINT16 pixelType;
    double resolution;  // before the scale
    bool colourTone;
};

// Gives the pixel type, the base resolution before scaling, and whether tone is set by highlight,
// shadow and gamma instead of brightness. Modes outside 0 to 5 get black and white at 200, which
// SetCapabilities never scales.
ModeSetting modeSetting(int mode) {
    switch (mode) {
    case 0: return {TWPT_BW, 150, false};
    case 1: return {TWPT_BW, 300, false};
    case 2: return {TWPT_GRAY, 300, false};
    case 3: return {TWPT_RGB, 75, true};
    case 4: return {TWPT_RGB, 150, true};
    case 5: return {TWPT_RGB, 300, true};
    default: return {TWPT_BW, 200, false};
    }
}


}  // namespace

// Id 0 lets the manager assign the identity when it opens. ShowUI 0 keeps the source's own dialog
// hidden.
CTwainSession::CTwainSession(HWND parent) : m_parent(parent) {
    m_app.Id = 0;
    m_app.Version.MajorNum = 1;
    m_app.Version.MinorNum = 0;
    m_app.Version.Language = TWLG_USA;
    m_app.Version.Country = TWCY_USA;
    std::strcpy(m_app.Version.Info, "ZR418");
    m_app.ProtocolMajor = 1;
    m_app.ProtocolMinor = 6;
    m_app.SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::strcpy(m_app.Manufacturer, "Torvane");
    std::strcpy(m_app.ProductFamily, "Peripherals");
    std::strcpy(m_app.ProductName, "ZR418");
    m_ui.ShowUI = 0;
    m_ui.ModalUI = 0;
    m_ui.hParent = parent;
}

// The library is freed last because closing the manager still calls into it.
CTwainSession::~CTwainSession() {
    CloseSourceManager();
    for (HGLOBAL h : m_containers) GlobalFree(h);
    if (m_dsm) FreeLibrary(m_dsm);
}

// Without the entry point, every request fails with TWRC_FAILURE, which callers handle as an
// ordinary failure.
TW_UINT16 CTwainSession::Call(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (!m_entry) return TWRC_FAILURE;
    return m_entry(&m_app, dest, dg, dat, msg, data);
}

// The library is loaded once and kept. m_managerOpen stays false when the library or its DSM_Entry
// export is missing, or when the manager refuses to open.
bool CTwainSession::OpenSourceManager() {
    if (!m_dsm) {
        m_dsm = LoadLibraryA("TWAIN_32.DLL");
        if (m_dsm) m_entry = procAs<DSMENTRYPROC>(m_dsm, "DSM_Entry");
    }
    HWND parent = m_parent;
    if (Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) == TWRC_SUCCESS) m_managerOpen = true;
    return m_managerOpen;
}

// The flag clears only on an accepted close, so a later call or the destructor tries again.
void CTwainSession::CloseSourceManager() {
    if (!m_managerOpen) return;
    HWND parent = m_parent;
    if (Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent) == TWRC_SUCCESS) m_managerOpen = false;
}

void CTwainSession::SetJob(int mode, int scaleIndex, int contrastIndex, float scale, bool longPage) {
    m_mode = mode;
    m_scaleIndex = scaleIndex;
    m_contrast = contrastIndex;
    m_scale = scale;
    m_longPage = longPage;
    m_frameHeight = longPage ? 14.0 : 11.0;
}

// Stops at the first matching name. An error before a match, or reaching the end of the list,
// gives false. On success m_source names the opened source for all later requests.
bool CTwainSession::ChooseAndOpenSource() {
    TW_UINT16 rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &m_source);
    while (rc != TWRC_ENDOFLIST) {
        if (rc == TWRC_SUCCESS && std::strncmp(m_source.ProductName, kDeviceName, std::strlen(kDeviceName)) == 0) break;
        if (rc != TWRC_SUCCESS) return false;
        rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &m_source);
    }
    if (rc == TWRC_ENDOFLIST) return false;
    if (Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_source) != TWRC_SUCCESS) return false;
    m_sourceOpen = true;
    return true;
}

void CTwainSession::KeepContainer(HGLOBAL container) {
    if (container) m_containers.push_back(container);
}

// The container is freed right after the request, whether or not the source accepted the value.
bool CTwainSession::SetOneValue(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 value) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(TW_ONEVALUE));
    if (!h) return false;
    auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(h));
    one->ItemType = type;
    one->Item = value;
    GlobalUnlock(h);
    TW_CAPABILITY c{cap, TWON_ONEVALUE, h};
    const bool ok = Call(&m_source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c) == TWRC_SUCCESS;
    GlobalFree(h);
    return ok;
}

void CTwainSession::SetCapabilities() {
    // An exact 1.0 is replaced by the table entry for scale index 1 to 4; other indexes, or any
    // other scale, are left as they are. Example: index 3 gives 0.80, so mode 5 asks for 240.
    if (m_scale == 1.0f) {
        static const float scales[] = {1.0f, 0.93f, 0.90f, 0.80f, 0.75f};
        if (m_scaleIndex >= 1 && m_scaleIndex <= 4) m_scale = scales[m_scaleIndex];
    }
    const ModeSetting mode = modeSetting(m_mode);
    // Truncated, not rounded: mode 4 at 0.93 gives 139.5, so 139.
    const double resolution = (m_mode >= 0 && m_mode <= 5) ? std::trunc(mode.resolution * m_scale) : 200.0;

    // For black and white only, and only once the pixel type is accepted, the current pixel flavor
    // is read so that MemoryTransfer can order its two-entry colour table.
    if (SetOneValue(ICAP_PIXELTYPE, TWTY_UINT16, mode.pixelType) && mode.pixelType == TWPT_BW) {
        TW_CAPABILITY c{ICAP_PIXELFLAVOR, TWON_ONEVALUE, 0};
        if (Call(&m_source, DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &c) == TWRC_SUCCESS && c.hContainer) {
            if (auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(c.hContainer))) {
                m_pixelFlavor = TW_UINT16(one->Item);
                GlobalUnlock(c.hContainer);
            }
            KeepContainer(c.hContainer);
        }
    }

    TW_IMAGELAYOUT layout{};
    layout.Frame.Left = toFix32(0);
    layout.Frame.Top = toFix32(0);
    layout.Frame.Right = toFix32(m_frameWidth);
    layout.Frame.Bottom = toFix32(m_frameHeight);
    layout.DocumentNumber = layout.PageNumber = layout.FrameNumber = 1;
    // A refused layout only reads the source's status, which goes unused, and setting carries on.
    if (Call(&m_source, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout) != TWRC_SUCCESS) {
        TW_STATUS status{};
        Call(&m_source, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    }

    SetOneValue(ICAP_XRESOLUTION, TWTY_FIX32, fix32Bits(toFix32(resolution)));
    SetOneValue(ICAP_YRESOLUTION, TWTY_FIX32, fix32Bits(toFix32(resolution)));

    // Outside 0 to 4, brightness and tone stay as the source has them. Grey and black-and-white
    // modes get index times 250, so 0 to 1000. Colour modes get highlight and shadow from the
    // tables and a gamma of 1.5.
    if (m_contrast < 0 || m_contrast > 4) return;
    if (!mode.colourTone) {
        SetOneValue(ICAP_BRIGHTNESS, TWTY_FIX32, fix32Bits(toFix32(m_contrast * 250.0)));
    } else {
        static const double highlight[] = {255, 255, 255, 200, 150};
        static const double shadow[] = {100, 50, 0, 0, 0};
        SetOneValue(ICAP_HIGHLIGHT, TWTY_FIX32, fix32Bits(toFix32(highlight[m_contrast])));
        SetOneValue(ICAP_SHADOW, TWTY_FIX32, fix32Bits(toFix32(shadow[m_contrast])));
        SetOneValue(ICAP_GAMMA, TWTY_FIX32, fix32Bits(toFix32(1.5)));
    }
}

// A failed request, no container, or a container smaller than a one-value record all count as
// empty.
bool CTwainSession::FeederLoaded() {
    TW_CAPABILITY c{CAP_FEEDERLOADED, TWON_ONEVALUE, 0};
    if (Call(&m_source, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &c) != TWRC_SUCCESS || !c.hContainer) return false;
    bool loaded = false;
    if (GlobalSize(c.hContainer) >= sizeof(TW_ONEVALUE)) {
        if (auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(c.hContainer))) {
            loaded = one->Item != 0;
            GlobalUnlock(c.hContainer);
        }
    }
    KeepContainer(c.hContainer);
    return loaded;
}

// The transfer is always ended after the request. Any result other than TWRC_XFERDONE frees a
// handle the source may have given and returns 0.
HGLOBAL CTwainSession::NativeTransfer(TW_UINT16* rc) {
    TW_HANDLE dib = 0;
    *rc = Call(&m_source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
    TW_PENDINGXFERS pending{};
    Call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    if (*rc != TWRC_XFERDONE) {
        if (dib) GlobalFree(dib);
        return 0;
    }
    return dib;
}

// Checks the image information and the preferred buffer size, writes the header and colour table,
// receives the pixel data buffer by buffer below them, then flips the rows. Every way out ends the
// transfer.
HGLOBAL CTwainSession::MemoryTransfer(TW_UINT16* rc) {
    TW_PENDINGXFERS pending{};
    TW_IMAGEINFO info{};
    TW_SETUPMEMXFER setup{};
    *rc = TWRC_FAILURE;
    if (Call(&m_source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS ||
        Call(&m_source, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) != TWRC_SUCCESS || setup.Preferred == 0 ||
        info.ImageWidth <= 0 || info.ImageLength <= 0 || info.BitsPerPixel <= 0 || info.BitsPerPixel > 32) {
        Call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        return 0;
    }
    // Rows are padded to 4 bytes: 100 pixels at 24 bits is 2400 bits, and (2400 + 31) / 32 = 75
    // words, which is 300 bytes.
    const uint64_t rowBytes = ((uint64_t(info.ImageWidth) * uint64_t(info.BitsPerPixel) + 31) / 32) * 4;
    const uint64_t imageSize = rowBytes * uint64_t(info.ImageLength);
    // Rounded to whole buffers plus one more: 10000 bytes with 4096-byte buffers give 4096 × 3 =
    // 12288.
    const uint64_t bitsAlloc = uint64_t(setup.Preferred) * (imageSize / setup.Preferred + 1);
    if (imageSize > (uint64_t(1) << 31)) {
        Call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        return 0;
    }
    // The extra 1064 bytes are the 40-byte header plus 256 four-byte colour entries. Zero-filling
    // leaves unset header fields, such as compression, at 0.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size_t(bitsAlloc) + 1064);
    if (!h) {
        Call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        return 0;
    }
    BYTE* b = static_cast<BYTE*>(GlobalLock(h));
    // Resolution in pixels per metre from the source's units.
    double ppmX = 0, ppmY = 0;
    // A per-inch value is multiplied by 0.3937 × 100, so 300 gives about 11811 per metre. A
    // per-centimetre value is multiplied by 100. Any other unit, or no answer, leaves both values
    // at 0.
    TW_CAPABILITY units{ICAP_UNITS, TWON_ONEVALUE, 0};
    if (Call(&m_source, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &units) == TWRC_SUCCESS && units.hContainer) {
        TW_UINT32 u = 0xFFFF;
        if (auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(units.hContainer))) {
            u = one->Item;
            GlobalUnlock(units.hContainer);
        }
        KeepContainer(units.hContainer);
        if (u == TWUN_INCHES) {
            ppmX = fromFix32(info.XResolution) * 0.3937 * 100;
            ppmY = fromFix32(info.YResolution) * 0.3937 * 100;
        } else if (u == TWUN_CENTIMETERS) {
            ppmX = fromFix32(info.XResolution) * 100;
            ppmY = fromFix32(info.YResolution) * 100;
        }
    }
    // Two colours for black and white, 256 for grey or palette types, and none for RGB, whose
    // pixels follow the header directly.
    int colours = 0;
    if (info.PixelType == TWPT_BW) colours = 2;
    else if (info.PixelType == TWPT_GRAY) colours = 256;
    else if (info.PixelType != TWPT_RGB) colours = 256;
    putU32(b, 40);
    putU32(b + 4, uint32_t(info.ImageWidth));
    putU32(b + 8, uint32_t(info.ImageLength));
    b[12] = 1;
    b[14] = BYTE(info.BitsPerPixel);
    putU32(b + 20, uint32_t(bitsAlloc));
    putU32(b + 24, uint32_t(std::lround(ppmX)));
    putU32(b + 28, uint32_t(std::lround(ppmY)));
    putU32(b + 32, uint32_t(colours));
    BYTE* table = b + 40;
    // Each entry is blue, green, red, then zero. A nonzero pixel flavor makes index 0 white;
    // otherwise index 0 is black. Grey is a ramp. For a palette, channel 3 goes to blue and
    // channel 1 to red, and entries past the palette's count are filled as grey.
    if (info.PixelType == TWPT_BW) {
        const BYTE first = m_pixelFlavor ? 255 : 0;
        std::memset(table, first, 3);
        std::memset(table + 4, BYTE(255 - first), 3);
    } else if (info.PixelType == TWPT_GRAY) {
        for (int i = 0; i < 256; ++i) std::memset(table + i * 4, i, 3);
    } else if (info.PixelType != TWPT_RGB) {
        TW_PALETTE8 palette{};
        const bool got = Call(&m_source, DG_IMAGE, DAT_PALETTE8, MSG_GET, &palette) == TWRC_SUCCESS;
        for (int i = 0; i < 256; ++i) {
            if (got && i < palette.NumColors) {
                table[i * 4] = palette.Colors[i].Channel3;
                table[i * 4 + 1] = palette.Colors[i].Channel2;
                table[i * 4 + 2] = palette.Colors[i].Channel1;
            } else {
                std::memset(table + i * 4, i, 3);
            }
        }
    }
    BYTE* bits = table + colours * 4;
    size_t written = 0;
    // Each buffer is the preferred size or the room left. Running out of room before the source
    // reports done, or the source claiming more bytes than the buffer held, fails the page.
    for (;;) {
        TW_IMAGEMEMXFER x{};
        x.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        x.Memory.Length = TW_UINT32(std::min<uint64_t>(setup.Preferred, bitsAlloc - written));
        x.Memory.TheMem = bits + written;
        if (x.Memory.Length == 0) {
            *rc = TWRC_FAILURE;
            break;
        }
        *rc = Call(&m_source, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
        if (*rc != TWRC_SUCCESS && *rc != TWRC_XFERDONE) break;
        if (x.BytesWritten > x.Memory.Length) {
            *rc = TWRC_FAILURE;
            break;
        }
        written += x.BytesWritten;
        if (*rc == TWRC_XFERDONE) break;
    }
    if (*rc == TWRC_XFERDONE) {
        // The source delivers the top row first; the bitmap keeps the bottom row first.
        const size_t row = size_t(rowBytes);
        std::vector<BYTE> tmp(row);
        for (size_t top = 0, bottom = size_t(info.ImageLength) - 1; top < bottom; ++top, --bottom) {
            std::memcpy(tmp.data(), bits + top * row, row);
            std::memcpy(bits + top * row, bits + bottom * row, row);
            std::memcpy(bits + bottom * row, tmp.data(), row);
        }
        // 24-bit RGB arrives red first, but the bitmap keeps blue first, so bytes 0 and 2 of each
        // pixel are swapped.
        if (info.PixelType == TWPT_RGB && info.BitsPerPixel == 24) {
            for (int32_t y = 0; y < info.ImageLength; ++y)
                for (int32_t x = 0; x < info.ImageWidth; ++x) std::swap(bits[y * row + x * 3], bits[y * row + x * 3 + 2]);
        }
    }
    GlobalUnlock(h);
    Call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    if (*rc != TWRC_XFERDONE) {
        GlobalFree(h);
        return 0;
    }
    return h;
}

// Takes one page per pass: open and configure the source, enable it, pump messages until a
// transfer is ready, take the page, then disable and close the source. Passes stop at the page
// limit, on a quit, on an empty feeder, or when a transfer did not end as done.
TW_UINT16 CTwainSession::Acquire(HGLOBAL* pagesOut, int* count) {
    const int limit = count ? std::min(*count, tvn::kMaxScanPages) : tvn::kMaxScanPages;
    // GHND zero-fills the block, so unused slots stay null. A limit of 0 or less takes no pages
    // and still returns the block.
    HGLOBAL block = GlobalAlloc(GHND, tvn::kPageBlockSize);
    int taken = 0;
    TW_UINT16 result = TWRC_SUCCESS;
    if (!block) result = TWRC_FAILURE;
    while (block && taken < limit) {
        if (!m_managerOpen) OpenSourceManager();
        if (!ChooseAndOpenSource()) {
            result = TWRC_FAILURE;
            break;
        }
        SetCapabilities();
        m_ui.ShowUI = 0;
        m_ui.hParent = m_parent;
        if (Call(&m_source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &m_ui) != TWRC_SUCCESS) {
            Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_source);
            m_sourceOpen = false;
            result = TWRC_FAILURE;
            break;
        }
        m_sourceEnabled = true;
        m_transferReady = false;
        bool quit = false;
        while (!m_transferReady && !quit) {
            MSG msg;
            if (!PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
                // Nothing waiting: idle until a message comes.
                WaitMessage();
                continue;
            }
            // Posted again so that the caller's own message loop still sees the quit.
            if (msg.message == WM_QUIT) {
                PostQuitMessage(int(msg.wParam));
                quit = true;
                break;
            }
            TW_EVENT ev{&msg, MSG_NULL};
            // Other messages are dispatched normally, which keeps the parent window responsive
            // while the scan waits.
            if (Call(&m_source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev) == TWRC_DSEVENT) {
                if (ev.TWMessage == MSG_XFERREADY) m_transferReady = true;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        TW_UINT16 transfer = TWRC_FAILURE;
        // A sheet in the feeder that brings no page is a failed scan, not
        // the end of the stack.
        bool transferFailed = false;
        if (!quit && FeederLoaded()) {
            // Modes 4 and 5 use memory transfers; all other modes use native ones.
            HGLOBAL page = (m_mode == 4 || m_mode == 5) ? MemoryTransfer(&transfer) : NativeTransfer(&transfer);
            transferFailed = !page;
            if (page) {
                if (m_longPage) page = imaging::trimToContent(page, 100);
                BYTE* slots = static_cast<BYTE*>(GlobalLock(block));
                putU32(slots + size_t(taken) * 4, page);
                GlobalUnlock(block);
                ++taken;
            }
        }
        // Read before the source is disabled; it decides whether another pass runs.
        const bool more = !quit && FeederLoaded();
        result = Call(&m_source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &m_ui);
        // The pass's result comes from the disable request, unless its page failed.
        if (transferFailed && result == TWRC_SUCCESS) result = TWRC_FAILURE;
        m_sourceEnabled = false;
        Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_source);
        m_sourceOpen = false;
        // A quit request ends the acquisition at once; the pages taken stay.
        if (quit) break;
        if (!more || transfer != TWRC_XFERDONE) break;
    }
    // With nowhere to return the block, the block and any pages in it are freed.
    for (HGLOBAL h : m_containers) GlobalFree(h);
    m_containers.clear();
    CloseSourceManager();
    if (count) *count = taken;
    if (pagesOut) *pagesOut = block;
    else FreePages(block);
    return result;
}

// A null block, or one under 168 bytes, gives false. Zero slots are skipped.
bool CTwainSession::ReadPageHandles(HGLOBAL block, std::vector<HGLOBAL>& pages) {
    pages.clear();
    if (!block || GlobalSize(block) < tvn::kPageBlockSize) return false;
    const BYTE* slots = static_cast<const BYTE*>(GlobalLock(block));
    for (int i = 0; i < tvn::kMaxScanPages; ++i) {
        HGLOBAL h = getU32(slots + i * 4);
        if (h) pages.push_back(h);
    }
    GlobalUnlock(block);
    return true;
}

// A block too small to read is still freed, but its pages are not.
void CTwainSession::FreePages(HGLOBAL block) {
    std::vector<HGLOBAL> pages;
    if (ReadPageHandles(block, pages))
        for (HGLOBAL h : pages) GlobalFree(h);
    if (block) GlobalFree(block);
}

// Registers the helper window class once per process and creates a parent window from it. The
// session has its own scope so that its destructor runs before the window is destroyed. Scale
// index 0 and scale 1.0 leave the mode's resolution unscaled. If the manager will not open, the
// outputs are set to zero.
int CMFPServices::TwainScan(int mode, HGLOBAL* pages, int* count, int contrastIndex, bool longPage) {
    static const char kClass[] = "MFPServicesTwain";
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = kClass;
    WNDCLASSEXA existing{};
    if (!GetClassInfoExA(0, kClass, &existing)) RegisterClassExA(&wc);
    HWND window = CreateWindowExA(0, kClass, "MFPServices Twain", 0, 100, 100, 100, 100, 0, 0, 0, nullptr);
    TW_UINT16 rc = TWRC_FAILURE;
    {
        CTwainSession session(window);
        if (session.OpenSourceManager()) {
            session.SetJob(mode, 0, contrastIndex, 1.0f, longPage);
            rc = session.Acquire(pages, count);
            session.CloseSourceManager();
        } else {
            if (count) *count = 0;
            if (pages) *pages = 0;
        }
    }
    if (window) DestroyWindow(window);
    return rc;
}
