// Settings records from outside (an application's devmode, a record taken
// from a spool file or the printer data), through the calls that hand them
// to the installed printer's driver: CreateDC and ResetDC, where the
// interface library merges the record into the printer's own (its document
// events) and the rendering driver makes its device state from the merged
// one (DrvEnablePDEV, DrvResetPDEV); DocumentProperties, which merges it
// and copies the result to the caller's buffer; and the spooler's version
// conversion (DrvConvertDevMode). The record handed over is as long as its
// header says (dmSize + dmDriverExtra, at least the header itself), so a
// read beyond it is seen. Every record gives a DC; a merged record fits the
// caller's buffer; the caller's record is only read.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "driverui/devmode_rules.h"
#include "driverui/exports.h"
#include "platform/base/byteorder.h"
#include "formats/devmode.h"
#include "fuzz/printer.h"
#include "fuzz/require.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/engine/loader.h"
#include "platform/engine/palette.h"
#include "platform/engine/pool.h"
#include "platform/gdi/gdi.h"
#include "platform/spooler/spooler.h"
#include "tools/printlink/printlink.h"

namespace {

constexpr size_t kHeader = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);

PFN_DrvConvertDevMode g_convert = nullptr;

// The record as an application hands it to the graphics system.
void throughDc(const DEVMODEW* app) {
    const size_t blocks = engine::liveBlocks(), palettes = engine::livePalettes(), modules = engine::liveModules();
    const size_t objects = gdiObjectCount();
    HDC dc = CreateDCW(nullptr, fuzz::kPrinterName, nullptr, app);
    fuzz::require(dc != 0, "a DC is made from any record");
    fuzz::require(ResetDCW(dc, app) == dc, "a DC is reset with any record");
    DeleteDC(dc);
    fuzz::require(engine::liveBlocks() == blocks && engine::livePalettes() == palettes &&
                      engine::liveModules() == modules && gdiObjectCount() == objects,
                  "a deleted DC leaves no pool block, palette, module or object");
}

size_t declaredSize(const DEVMODEW& dm) { return size_t(dm.dmSize) + dm.dmDriverExtra; }

// Merged into the printer's record, into a buffer of the size the call
// asks for.
void throughDocumentProperties(DEVMODEW* app) {
    const LONG wanted = DocumentPropertiesW(0, fuzz::installedPrinter(), fuzz::kPrinterName, nullptr, nullptr, 0);
    fuzz::require(wanted == LONG(kDriverDevmodeSize), "the record's size is the driver's");
    std::vector<uint8_t> out(size_t(wanted), 0);
    auto* merged = reinterpret_cast<DEVMODEW*>(out.data());
    // 1 (IDOK): the merged record was copied out.
    if (DocumentPropertiesW(0, fuzz::installedPrinter(), fuzz::kPrinterName, merged, app, DM_MODIFY | DM_COPY) != 1)
        return;
    fuzz::require(declaredSize(*merged) <= out.size(), "a merged record fits the caller's buffer");
    fuzz::require(merged->dmSize <= kDevmodePublicSize && merged->dmDriverExtra <= kDevmodeDriverExtra &&
                      merged->dmSize <= std::max(app->dmSize, WORD(kHeader)),
                  "a merged record is no larger than the caller's or the driver's");
}

// Converted as the spooler converts a record into the driver's version.
void throughConversion(DEVMODEW* in) {
    DriverDevmode out{};
    out.dm.dmSize = kDevmodePublicSize;
    out.dm.dmDriverExtra = kDevmodeDriverExtra;
    LONG size = LONG(sizeof out);
    if (g_convert(const_cast<LPWSTR>(fuzz::kPrinterName), in, &out.dm, &size, CDM_CONVERT))
        fuzz::require(size == LONG(kDriverDevmodeSize) && out.dm.dmSize == kDevmodePublicSize &&
                          out.dm.dmDriverExtra == kDevmodeDriverExtra,
                      "a conversion keeps the target's sizes");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::installedPrinter();
    printlink::connectPrinterDcsToSpooler();
    // A machine with 16 MB free: a DC's bands are that small, so the page
    // is printed in several and each input's DCs are made quickly.
    machine::setSetting("AvailablePhysicalMemory", "16777216");
    // The interface library the spooler loads: the installed copy.
    HMODULE ui = LoadLibraryA("KT38UI.DLL");
    g_convert = ui ? procAs<PFN_DrvConvertDevMode>(ui, "DrvConvertDevMode") : nullptr;
    fuzz::require(g_convert != nullptr, "the interface library converts records");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t head[kHeader] = {};
    std::memcpy(head, data, std::min(size, kHeader));
    const size_t declared = size_t(getU16(head + offsetof(DEVMODEW, dmSize))) + getU16(head + offsetof(DEVMODEW, dmDriverExtra));
    std::vector<uint8_t> record(std::max(kHeader, declared), 0);
    std::memcpy(record.data(), data, std::min(size, record.size()));
    auto* app = reinterpret_cast<DEVMODEW*>(record.data());
    const std::vector<uint8_t> original = record;

    throughDc(app);
    throughDocumentProperties(app);
    throughConversion(app);

    fuzz::require(record == original, "the caller's record is only read");
    return 0;
}
