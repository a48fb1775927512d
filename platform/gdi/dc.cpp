// Printer DCs: the driver and its interface library loaded by name, the
// device state and surface, documents and pages with their document
// events, device resets, escapes and font enumeration.
#include <cstring>
#include <filesystem>

#include "platform/base/exception.h"
#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/base/wstr.h"
#include "platform/engine/device.h"
#include "platform/engine/draw/fonts.h"
#include "platform/engine/printer.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/spoolerlink.h"

namespace gdi {

namespace {

// Holds every DC by handle and owns them, the next handle to give out, the spooler link, drivers
// registered per lowercased printer name, and job ids for printers not opened through the link.
struct State {
    std::map<HDC, std::unique_ptr<Dc>> dcs;
    HDC next = 0x4000;
    const SpoolerLink* link = nullptr;
    std::map<std::u16string, PrinterDrivers> drivers;
    DWORD nextJob = 1;
};
State& state() {
    // Allocated on first use and never deleted.
    static State* s = new State;
    return *s;
}

int event(Dc& d, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
    // Without DrvDocumentEvent every event reports unsupported. Callers only test for
    // DOCUMENTEVENT_FAILURE, so unsupported lets them carry on.
    if (!d.docEvent) return DOCUMENTEVENT_UNSUPPORTED;
    return d.docEvent(d.printer, d.handle, iEsc, cbIn, pvIn, cbOut, pvOut);
}

std::vector<BYTE> copyDevmode(const DEVMODEW* dm) {
    if (!dm) return {};
    // The copy covers the public part plus the driver's private bytes, and is never smaller than
    // DEVMODEW, so devmodeOf always points at a full structure.
    size_t size = static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra;
    if (size < sizeof(DEVMODEW)) size = sizeof(DEVMODEW);
    std::vector<BYTE> out(size);
    std::memcpy(out.data(), dm, size);
    return out;
}

// A DC with no devmode hands the driver null.
DEVMODEW* devmodeOf(Dc& d) { return d.devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(d.devmode.data()); }

// The Windows path the engine reports as the driver's name: its folder in
// the machine when it was found there, else its bare file name.
std::u16string driverPathOf(HMODULE m, const std::u16string& name) {
    std::filesystem::path host = moduleHostPath(m);
    // Each machine directory is tried in order: the driver directory's "2" subfolder, then the
    // driver directory, then the system directory. The first whose host path is the module's
    // folder wins. The error_code form keeps equivalent from throwing on paths that do not exist.
    for (const std::string& dir : {machine::driverDirectory() + "\\2", machine::driverDirectory(), machine::systemDirectory()}) {
        auto h = machine::hostPath(dir);
        std::error_code ec;
        if (h && std::filesystem::equivalent(*h, host.parent_path(), ec)) return toWide(dir) + u"\\" + name;
    }
    return name;
}

std::u16string moduleName(const std::u16string& n) {
    std::string a = asciiLower(toUtf8(n));
    // "KT38UI" becomes "KT38UI.DLL"; a name under four characters gets the suffix even if it has a
    // dot, so "A.B" becomes "A.B.DLL".
    if (a.size() < 4 || a.find('.') == std::string::npos) return n + u".DLL";
    return n;
}

// Asks the driver for a device state from the DC's devmode; fills the
// capability records.
DHPDEV enablePdev(Dc& d, GDIINFO& gi, DEVINFO& di) {
    auto enable = hook<PFN_DrvEnablePDEV>(d, INDEX_DrvEnablePDEV);
    // A driver with no DrvEnablePDEV yields no device state, which CreateDCW and ResetDCW treat as
    // failure.
    if (!enable) return nullptr;
    // The driver may fill this pattern array; the handles are not kept.
    HSURF patterns[HS_DDI_MAX] = {};
    gi = GDIINFO{};
    di = DEVINFO{};
    // Local copies give the driver writable buffers; an empty port is passed as null.
    std::u16string port = d.portName, device = d.deviceName;
    return enable(devmodeOf(d), port.empty() ? nullptr : port.data(), HS_DDI_MAX, patterns, sizeof(GDIINFO), &gi,
                  sizeof(DEVINFO), &di, d.hdev, device.data(), d.printer);
}

// Completes the device state and takes its surface.
bool completePdev(Dc& d) {
    // The engine is told the new device state before DrvCompletePDEV and before the surface is
    // enabled.
    engine::setDevicePdev(d.hdev, d.pdev);
    if (auto complete = hook<PFN_DrvCompletePDEV>(d, INDEX_DrvCompletePDEV)) complete(d.pdev, d.hdev);
    auto enableSurface = hook<PFN_DrvEnableSurface>(d, INDEX_DrvEnableSurface);
    d.hsurf = enableSurface ? enableSurface(d.pdev) : 0;
    if (!d.hsurf) return false;
    // A PlatformFault from locking is caught and treated as no surface, so the caller takes its
    // failure path.
    try {
        d.pso = EngLockSurface(d.hsurf);
    } catch (const PlatformFault&) {
        d.pso = nullptr;  // an injected fault: the DC is not made
    }
    engine::SurfaceState* s = engine::surfaceState(d.hsurf);
    if (!d.pso || !s) return false;
    // The hook flags and the banding mode come from the engine's surface record; banding decides
    // how EndPage sends the page.
    d.flHooks = s->flHooks;
    d.banding = s->banding;
    return true;
}

void disablePdev(Dc& d) {
    // Realised objects go first, then the surface lock. DrvDisableSurface runs only if a surface
    // was enabled, then DrvDisablePDEV. With every field cleared, a second call only repeats
    // dropRealised.
    dropRealised(d);
    if (d.pso) EngUnlockSurface(d.pso);
    d.pso = nullptr;
    if (d.pdev) {
        if (d.hsurf)
            if (auto f = hook<PFN_DrvDisableSurface>(d, INDEX_DrvDisableSurface)) f(d.pdev);
        if (auto f = hook<PFN_DrvDisablePDEV>(d, INDEX_DrvDisablePDEV)) f(d.pdev);
    }
    d.hsurf = 0;
    d.pdev = nullptr;
}

void releaseModules(Dc& d) {
    // The device is destroyed and both libraries are freed. The spooler printer is closed only if
    // it was opened through the link.
    if (d.hdev) engine::destroyDevice(d.hdev);
    d.hdev = 0;
    if (d.driver) FreeLibrary(d.driver);
    if (d.ui) FreeLibrary(d.ui);
    d.driver = d.ui = 0;
    if (d.printer && d.linkedPrinter && state().link && state().link->closePrinter) state().link->closePrinter(d.printer);
}

void resetState(Dc& d) {
    // A new or reset DC starts with the stock black pen, white brush and device default font.
    d.pen = GetStockObject(BLACK_PEN);
    d.brush = GetStockObject(WHITE_BRUSH);
    d.font = GetStockObject(DEVICE_DEFAULT_FONT);
}

}  // namespace

Dc* dc(HDC h) {
    // The lock is recursive, so functions that already hold it can look DCs up.
    std::lock_guard<std::recursive_mutex> hold(lock());
    auto it = state().dcs.find(h);
    return it == state().dcs.end() ? nullptr : it->second.get();
}

void setSpoolerLink(const SpoolerLink* link) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    state().link = link;
}

void setPrinterDrivers(const std::u16string& printer, const PrinterDrivers& drivers) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    // Lowercased to match the lookup CreateDCW makes.
    state().drivers[asciiLower(printer)] = drivers;
}

HANDLE dcPrinter(HDC hdc) {
    Dc* d = dc(hdc);
    return d ? d->printer : 0;
}

void keepDibBitsUntilEndPage(HDC hdc, bool kept) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    if (Dc* d = dc(hdc)) d->dibBitsKept = kept;
}

std::u16string dcDatatype(HDC hdc) {
    Dc* d = dc(hdc);
    return d ? d->datatype : std::u16string();
}

int deviceBits(const Dc& d) {
    // Memory DCs are always 24-bit. Printer DCs are 1-bit only for monochrome drivers; any other
    // depth, 8 for example, is treated as 24.
    if (d.memory) return 24;
    return d.gdiInfo.cBitsPixel == 1 ? 1 : 24;
}

engdraw::ColourFormat deviceFormat(const Dc& d) {
    // Two-entry palette, black at index 0 and white at index 1.
    if (deviceBits(d) == 1) return engdraw::ColourFormat{1, false, {0x000000, 0xFFFFFF}};
    return engdraw::ColourFormat{24, true, {}};
}

void dropRealised(Dc& d) {
    d.brushes.clear();
    // Pattern surfaces are unlocked before their bitmaps are deleted.
    for (SURFOBJ* so : d.patternSurfaces) EngUnlockSurface(so);
    for (HSURF h : d.patternBitmaps) EngDeleteSurface(h);
    d.patternSurfaces.clear();
    d.patternBitmaps.clear();
    d.patternDibs.clear();
    d.xlates.clear();
    d.fonts.clear();
}

std::shared_ptr<engdraw::EngFont> realiseFont(Dc& d, HFONT f) {
    // Fonts are cached per HFONT. A handle that is not a font gives null, and a failed creation is
    // not cached, so it is tried again next time.
    auto it = d.fonts.find(f);
    if (it != d.fonts.end()) return it->second;
    auto* fo = objectAs<FontObj>(f);
    if (!fo) return nullptr;
    LONG dpi = d.gdiInfo.ulLogPixelsY ? static_cast<LONG>(d.gdiInfo.ulLogPixelsY) : 96;
    // The size is 12 points at the device's vertical DPI: 600 DPI gives 600*12/72 = 100. A driver
    // reporting 0 DPI falls back to 96, which gives 16.
    std::shared_ptr<engdraw::EngFont> font(engdraw::createFont(fo->lf, dpi * 12 / 72).release());
    if (font) d.fonts[f] = font;
    return font;
}

}  // namespace gdi

using namespace gdi;

HDC gdi::CreateDCW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    // A device name is required; everything else about the DC is looked up from it.
    if (!pszDevice || !*pszDevice) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto owned = std::make_unique<Dc>();
    Dc& d = *owned;
    d.deviceName = pszDevice;
    // These default modules are used unless setPrinterDrivers registered others for this device
    // name.
    PrinterDrivers drivers{u"KT38DRIV.DLL", u"KT38UI.DLL", u""};
    if (auto it = state().drivers.find(asciiLower(d.deviceName)); it != state().drivers.end()) drivers = it->second;
    const SpoolerLink* link = state().link;
    // With a spooler link the printer must open, or the call fails. Without one, an in-memory
    // engine printer stands in.
    if (link && link->openPrinter) {
        d.printer = link->openPrinter(d.deviceName, drivers);
        if (!d.printer) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return 0;
        }
        d.linkedPrinter = true;
    } else {
        d.printer = engine::createMemoryPrinter();
    }
    // An explicit driver name replaces the render module, except "WINSPOOL" in any case.
    if (pszDriver && *pszDriver && !wcsEqualNoCase(pszDriver, u"WINSPOOL")) drivers.render = pszDriver;
    // A port from the caller wins over the registered one.
    d.portName = pszPort && *pszPort ? std::u16string(pszPort) : drivers.port;
    // The handle is consumed even when creation fails later; it is never reused.
    d.handle = state().next++;
    resetState(d);

    // The interface library is optional. If it does not load, or lacks DrvDocumentEvent, the DC
    // simply gets no document events.
    if (!drivers.ui.empty()) {
        d.ui = LoadLibraryW(moduleName(drivers.ui).c_str());
        if (d.ui) d.docEvent = procAs<PFN_DrvDocumentEvent>(d.ui, "DrvDocumentEvent");
    }
    std::u16string renderName = moduleName(drivers.render);
    d.driver = LoadLibraryW(renderName.c_str());
    auto enableDriver = d.driver ? procAs<PFN_DrvEnableDriver>(d.driver, "DrvEnableDriver") : nullptr;
    DRVENABLEDATA ded{};
    // The render driver must load, export DrvEnableDriver, accept the NT5 interface and return a
    // function table, or creation stops here.
    if (!enableDriver || !enableDriver(DDI_DRIVER_VERSION_NT5, sizeof(DRVENABLEDATA), &ded) || !ded.pdrvfn) {
        releaseModules(d);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // The driver's functions are stored by index for the later hook lookups.
    for (ULONG i = 0; i < ded.c; ++i) d.hooks[ded.pdrvfn[i].iFunc] = ded.pdrvfn[i].pfn;
    d.driverPath = driverPathOf(d.driver, renderName);
    d.hdev = engine::createDevice(d.driverPath, d.printer);
    // Registered before any document event runs, so dc() already finds this handle during those
    // events.
    state().dcs[d.handle] = std::move(owned);

    // The interface library makes the DC's devmode.
    std::u16string driverArg = pszDriver ? std::u16string(pszDriver) : std::u16string();
    DOCEVENT_CREATEDCPRE pre{driverArg.data(), d.deviceName.data(), const_cast<DEVMODEW*>(pdm), FALSE};
    DEVMODEW* uiDevmode = nullptr;
    // CREATEDCPRE lets the interface library supply the devmode. A failure undoes everything and
    // keeps the library's error, or uses ERROR_INVALID_DATA when it set none.
    if (event(d, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof uiDevmode, &uiDevmode) == DOCUMENTEVENT_FAILURE) {
        DWORD err = GetLastError();
        releaseModules(d);
        state().dcs.erase(d.handle);
        SetLastError(err ? err : ERROR_INVALID_DATA);
        return 0;
    }
    // The library's devmode is preferred over the caller's, and either one is copied so the DC
    // owns its own bytes.
    d.devmode = copyDevmode(uiDevmode ? uiDevmode : pdm);
    d.pdev = enablePdev(d, d.gdiInfo, d.devInfo);
    bool ok = d.pdev && completePdev(d);
    if (!ok) {
        DWORD err = GetLastError();
        disablePdev(d);
        // When the library supplied a devmode, CREATEDCPOST still follows on failure and carries
        // that devmode back.
        if (uiDevmode) event(d, DOCUMENTEVENT_CREATEDCPOST, sizeof uiDevmode, &uiDevmode, 0, nullptr);
        // Erasing the entry destroys d, so the handle is saved first.
        HDC h = d.handle;
        releaseModules(d);
        state().dcs.erase(h);
        SetLastError(err ? err : ERROR_INVALID_PARAMETER);
        return 0;
    }
    HDC h = d.handle;
    if (uiDevmode) event(d, DOCUMENTEVENT_CREATEDCPOST, sizeof uiDevmode, &uiDevmode, 0, nullptr);
    else event(d, DOCUMENTEVENT_CREATEDCPOST, 0, nullptr, 0, nullptr);
    return h;
}

HDC gdi::CreateCompatibleDC(HDC) {
    // Memory DCs have no driver, printer or device state, and the source DC is ignored.
    std::lock_guard<std::recursive_mutex> hold(lock());
    auto owned = std::make_unique<Dc>();
    owned->memory = true;
    owned->handle = state().next++;
    resetState(*owned);
    HDC h = owned->handle;
    state().dcs[h] = std::move(owned);
    return h;
}

BOOL gdi::DeleteDC(HDC hdc) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    if (!d) return FALSE;
    // A printer DC has any open document aborted first. Then it gets DELETEDC, its driver state is
    // torn down and its modules are released; a memory DC is only erased.
    if (!d->memory) {
        if (d->inDoc) AbortDoc(hdc);
        event(*d, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
        disablePdev(*d);
        releaseModules(*d);
    }
    state().dcs.erase(hdc);
    return TRUE;
}

HDC gdi::ResetDCW(HDC hdc, const DEVMODEW* pdm) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* dp = dc(hdc);
    // Resetting is refused on memory DCs and while a page is open.
    if (!dp || dp->memory || dp->inPage) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Dc& d = *dp;
    DEVMODEW* given = const_cast<DEVMODEW*>(pdm);
    DEVMODEW* uiDevmode = nullptr;
    if (event(d, DOCUMENTEVENT_RESETDCPRE, sizeof given, &given, sizeof uiDevmode, &uiDevmode) == DOCUMENTEVENT_FAILURE)
        return 0;
    // The old devmode is kept so it can be restored if the new device state cannot be made.
    std::vector<BYTE> oldDevmode = d.devmode;
    d.devmode = copyDevmode(uiDevmode ? uiDevmode : pdm);
    GDIINFO gi;
    DEVINFO di;
    // The new device state is built while the old one is still live.
    DHPDEV fresh = enablePdev(d, gi, di);
    // Once RESETDCPRE has succeeded, every exit path sends RESETDCPOST.
    auto post = [&] {
        if (uiDevmode) event(d, DOCUMENTEVENT_RESETDCPOST, sizeof uiDevmode, &uiDevmode, 0, nullptr);
        else event(d, DOCUMENTEVENT_RESETDCPOST, 0, nullptr, 0, nullptr);
    };
    if (!fresh) {
        d.devmode = oldDevmode;
        post();
        return 0;
    }
    // The new state takes over from the old one before the old one goes.
    auto reset = hook<PFN_DrvResetPDEV>(d, INDEX_DrvResetPDEV);
    // Without DrvResetPDEV the swap goes ahead directly. If the driver refuses, the fresh state is
    // disabled and the old one stays.
    if (reset && !reset(d.pdev, fresh)) {
        if (auto f = hook<PFN_DrvDisablePDEV>(d, INDEX_DrvDisablePDEV)) f(fresh);
        d.devmode = oldDevmode;
        post();
        return 0;
    }
    // The old state is torn down only after the driver has moved its state across.
    disablePdev(d);
    d.pdev = fresh;
    d.gdiInfo = gi;
    d.devInfo = di;
    // If the fresh surface cannot be taken, the DC is left with no device state and the new
    // devmode. Escapes then return 0.
    if (!completePdev(d)) {
        disablePdev(d);
        post();
        return 0;
    }
    post();
    return hdc;
}

int gdi::GetDeviceCaps(HDC hdc, int index) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* d = dc(hdc);
    // Memory DCs, unknown DCs and unlisted indexes all give 0.
    if (!d || d->memory) return 0;
    const GDIINFO& g = d->gdiInfo;
    switch (index) {
    case TECHNOLOGY: return static_cast<int>(g.ulTechnology);
    case HORZSIZE: return static_cast<int>(g.ulHorzSize);
    case VERTSIZE: return static_cast<int>(g.ulVertSize);
    case PLANES: return static_cast<int>(g.cPlanes);
    case NUMCOLORS: return static_cast<int>(g.ulNumColors);
    case HORZRES: return static_cast<int>(g.ulHorzRes);
    case VERTRES: return static_cast<int>(g.ulVertRes);
    case BITSPIXEL: return static_cast<int>(g.cBitsPixel);
    case LOGPIXELSX: return static_cast<int>(g.ulLogPixelsX);
    case LOGPIXELSY: return static_cast<int>(g.ulLogPixelsY);
    case PHYSICALWIDTH: return g.szlPhysSize.cx;
    case PHYSICALHEIGHT: return g.szlPhysSize.cy;
    case PHYSICALOFFSETX: return g.ptlPhysOffset.x;
    case PHYSICALOFFSETY: return g.ptlPhysOffset.y;
    default: return 0;
    }
}

int gdi::StartDocW(HDC hdc, const DOCINFOW* pdi) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* dp = dc(hdc);
    // A second StartDocW on a DC whose document is still open is refused.
    if (!dp || dp->memory || dp->inDoc || !pdi) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    Dc& d = *dp;
    const DOCINFOW* info = pdi;
    if (event(d, DOCUMENTEVENT_STARTDOC, sizeof info, &info, 0, nullptr) == DOCUMENTEVENT_FAILURE) return SP_ERROR;
    // The driver names the spool datatype; when it leaves the choice to the
    // engine, the engine renders the job itself as "RAW".
    WCHAR type[260] = {};
    auto query = hook<PFN_DrvQuerySpoolType>(d, INDEX_DrvQuerySpoolType);
    // The driver's name is cut at 259 characters, so a buffer it fills without a terminator is
    // still bounded.
    if (query && query(d.pdev, type)) d.datatype.assign(type, wcsLengthBounded(type, 259));
    else d.datatype = u"RAW";
    std::u16string docName = pdi->lpszDocName ? std::u16string(pdi->lpszDocName) : std::u16string();
    std::u16string output = pdi->lpszOutput ? std::u16string(pdi->lpszOutput) : std::u16string();
    const SpoolerLink* link = state().link;
    // A linked printer gets its job id from the spooler, and 0 fails. Otherwise the engine
    // printer's abort flag is cleared and ids count up from 1.
    if (d.linkedPrinter && link && link->startDocPrinter) {
        d.jobId = link->startDocPrinter(d.printer, docName, output, d.datatype);
        if (!d.jobId) return SP_ERROR;
    } else {
        engine::setPrinterAborted(d.printer, false);
        d.jobId = state().nextJob++;
    }
    auto start = hook<PFN_DrvStartDoc>(d, INDEX_DrvStartDoc);
    // The copy gives the driver a writable name; it gets null when the caller gave no name.
    std::u16string nameCopy = docName;
    if (start && !start(d.pso, pdi->lpszDocName ? nameCopy.data() : nullptr, d.jobId)) {
        DWORD err = GetLastError();
        // A driver that refuses the document has the spooler job aborted, with the driver's last
        // error kept across that call.
        if (d.linkedPrinter && link && link->abortPrinter) link->abortPrinter(d.printer);
        SetLastError(err);
        return SP_ERROR;
    }
    // The document counts as open only after the driver accepts it; the job id is returned.
    d.inDoc = true;
    event(d, DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0, nullptr);
    return static_cast<int>(d.jobId);
}

int gdi::StartPage(HDC hdc) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* dp = dc(hdc);
    if (!dp || !dp->inDoc || dp->inPage) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    Dc& d = *dp;
    // STARTPAGE comes before the spooler's page start. The journal is cleared so the page is
    // recorded afresh.
    event(d, DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr);
    const SpoolerLink* link = state().link;
    if (d.linkedPrinter && link && link->startPagePrinter) link->startPagePrinter(d.printer);
    d.journal.clear();
    d.sourceRowsFailed = false;
    auto start = hook<PFN_DrvStartPage>(d, INDEX_DrvStartPage);
    if (start && !start(d.pso)) return SP_ERROR;
    d.inPage = true;
    return 1;
}

int gdi::EndPage(HDC hdc) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* dp = dc(hdc);
    if (!dp || !dp->inPage) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    Dc& d = *dp;
    event(d, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr);
    // The page counts as closed before any output, so it is closed even when sending it fails.
    d.inPage = false;
    BOOL ok = TRUE;
    // In banding mode the whole journal is replayed once per band at the driver's origin. The loop
    // stops when the origin becomes (-1,-1), when DrvNextBand fails, or after 1,000,000 bands.
    if (d.banding) {
        // The page's journal, band by band, at the origins the driver gives.
        auto startBanding = hook<PFN_DrvStartBanding>(d, INDEX_DrvStartBanding);
        auto nextBand = hook<PFN_DrvNextBand>(d, INDEX_DrvNextBand);
        POINTL origin{0, 0};
        ok = startBanding && nextBand && startBanding(d.pso, &origin);
        // A driver that never ends its bands cannot hold the page forever.
        for (long guard = 0; ok && guard < 1000000; ++guard) {
            for (const Call& c : d.journal) issue(d, c, origin);
            ok = nextBand(d.pso, &origin);
            if (origin.x == -1 && origin.y == -1) break;
        }
    } else if (auto send = hook<PFN_DrvSendPage>(d, INDEX_DrvSendPage)) {
        ok = send(d.pso);
    }
    // A picture whose rows could not be read is not the page asked for.
    if (d.sourceRowsFailed) ok = FALSE;
    // The journal and the cached source rows are freed with every page.
    d.journal.clear();
    d.sourceRows.reset();
    d.sourceRowsSize = 0;
    const SpoolerLink* link = state().link;
    if (d.linkedPrinter && link && link->endPagePrinter) link->endPagePrinter(d.printer);
    return ok ? 1 : SP_ERROR;
}

int gdi::EndDoc(HDC hdc) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* dp = dc(hdc);
    if (!dp || !dp->inDoc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    Dc& d = *dp;
    // An open page is ended first and its result is ignored.
    if (d.inPage) EndPage(hdc);
    event(d, DOCUMENTEVENT_ENDDOC, 0, nullptr, 0, nullptr);
    auto end = hook<PFN_DrvEndDoc>(d, INDEX_DrvEndDoc);
    // A driver without DrvEndDoc counts as success.
    BOOL ok = end ? end(d.pso, 0) : TRUE;
    const SpoolerLink* link = state().link;
    if (d.linkedPrinter && link) {
        // A job the driver could not end (its last writes failed) is cut
        // short: it is cancelled, not printed. A job the spooler could not
        // end fails the call.
        if (!ok) {
            const DWORD error = GetLastError();
            if (link->abortPrinter) link->abortPrinter(d.printer);
            SetLastError(error);
        } else if (link->endDocPrinter && !link->endDocPrinter(d.printer)) {
            ok = FALSE;
        }
    }
    // The document is closed and ENDDOCPOST is sent whatever the result.
    d.inDoc = false;
    event(d, DOCUMENTEVENT_ENDDOCPOST, 0, nullptr, 0, nullptr);
    return ok ? 1 : SP_ERROR;
}

int gdi::AbortDoc(HDC hdc) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* dp = dc(hdc);
    if (!dp || !dp->inDoc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    Dc& d = *dp;
    event(d, DOCUMENTEVENT_ABORTDOC, 0, nullptr, 0, nullptr);
    const SpoolerLink* link = state().link;
    if (d.linkedPrinter && link && link->abortPrinter) link->abortPrinter(d.printer);
    else engine::setPrinterAborted(d.printer, true);
    // The open page's journal is dropped unsent, the driver ends the document with ED_ABORTDOC,
    // and the call returns 1 whenever a document was open.
    d.journal.clear();
    d.inPage = false;
    auto end = hook<PFN_DrvEndDoc>(d, INDEX_DrvEndDoc);
    if (end) end(d.pso, ED_ABORTDOC);
    d.inDoc = false;
    return 1;
}

int gdi::ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
    std::lock_guard<std::recursive_mutex> hold(lock());
    Dc* dp = dc(hdc);
    // Negative sizes are refused before they are cast to ULONG.
    if (!dp || dp->memory || cjInput < 0 || cjOutput < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    Dc& d = *dp;
    DOCEVENT_ESCAPE esc{iEscape, cjInput, lpInData};
    // The interface library sees every escape, and its answer is ignored.
    event(d, DOCUMENTEVENT_ESCAPE, sizeof esc, &esc, 0, nullptr);
    auto escape = hook<PFN_DrvEscape>(d, INDEX_DrvEscape);
    if (!escape || !d.pso) return 0;  // no device state (yet, or any more)
    return static_cast<int>(escape(d.pso, static_cast<ULONG>(iEscape), static_cast<ULONG>(cjInput),
                                   const_cast<char*>(lpInData), static_cast<ULONG>(cjOutput), lpOutData));
}

int gdi::EnumFontFamiliesW(HDC hdc, LPCWSTR family, FONTENUMPROCW proc, LPARAM lParam) {
    // The callback's return steers the walk: 0 stops it. The result is the last callback value, or
    // 1 when no family was listed.
    if (!proc || !dc(hdc)) return 0;
    int last = 1;
    for (const std::u16string& name : engdraw::installedFontFamilies()) {
        // The family filter ignores case; a null or empty family lists every installed family.
        if (family && *family && !wcsEqualNoCase(family, name)) continue;
        auto face = engdraw::findFontFace(name, false, false);
        // Families for which findFontFace(name, false, false) finds nothing are skipped.
        if (!face) continue;
        LOGFONTW lf{};
        wcsCopyBounded(lf.lfFaceName, LF_FACESIZE, name.c_str());
        // The reported height is ascender plus descender, and tmHeight repeats it.
        lf.lfHeight = face->ascender + face->descender;
        lf.lfWeight = 400;
        lf.lfOutPrecision = 3;
        lf.lfClipPrecision = 2;
        lf.lfQuality = 1;
        lf.lfPitchAndFamily = face->pitchAndFamily;
        TEXTMETRICW tm{};
        tm.tmHeight = lf.lfHeight;
        tm.tmAscent = face->ascender;
        tm.tmDescent = face->descender;
        tm.tmAveCharWidth = face->aveCharWidth;
        tm.tmMaxCharWidth = face->unitsPerEm;
        tm.tmWeight = 400;
        tm.tmPitchAndFamily = static_cast<BYTE>((face->pitchAndFamily & 0xF0) | 0x06);  // variable pitch, vector, TrueType
        last = proc(&lf, &tm, TRUETYPE_FONTTYPE, lParam);
        if (last == 0) break;
    }
    return last;
}

int gdi::EnumFontFamiliesExW(HDC hdc, const LOGFONTW* lf, FONTENUMPROCW proc, LPARAM lParam, DWORD) {
    std::u16string face;
    // The face name is read up to LF_FACESIZE characters; an empty name lists every family. The
    // other LOGFONTW fields and the flags are not used.
    if (lf) face.assign(lf->lfFaceName, wcsLengthBounded(lf->lfFaceName, LF_FACESIZE));
    return EnumFontFamiliesW(hdc, face.empty() ? nullptr : face.c_str(), proc, lParam);
}
