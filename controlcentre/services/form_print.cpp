// Printing a new Control Form: what the form will show (the device's
// settings as defaults, the Speed Send entries chosen for its Fax To and
// Fax From lists) recorded under a new form ID when it changed, then the
// layout printed on the device's own printer with that ID in bars.
#include <vector>

#include "controlcentre/services/controlform.h"
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/speedsendrecords.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdi.h"
#include "platform/spooler/spooler.h"

namespace {

constexpr DWORD kDmOutBuffer = 2;
constexpr DWORD kDmInBuffer = 8;
constexpr DWORD kDmColor = 0x00000800;
constexpr const char16_t* kDocumentName = u"Control Form";  // the job's name (string 4000)

}  // namespace

void CFormLayout::ReadDeviceSettings() {
    theServices.GetScanSettings(printScan);
    theServices.GetCopySettings(printCopy);
    theServices.GetFaxSettings(printFax);
    tvn::ScanToMenuEntry entry;
    printScanToFileType = CMFPServices::GetScanToEntry(entry, 1) == 0 ? entry.FileType : 1;
}

void CFormLayout::BuildFaxLists(FormFaxList& from, FormFaxList& to) const {
    for (int number = 1; number <= 70; ++number) {
        std::string name, address;
        DWORD type = 0;
        bool fromFlag = false, toFlag = false;
        if (!CMFPServices::GetSpeedSendEntry(number, name, address, type, &fromFlag, &toFlag)) continue;
        if (fromFlag) from.emplace_back(number, name);
        if (toFlag) to.emplace_back(number, name);
    }
}

bool CControlForm::PrinterOpens() {
    const std::u16string printer = toWide(CMFPServices::GetPrinterName());
    HANDLE handle = 0;
    if (!OpenPrinterW(printer.c_str(), &handle, nullptr)) return false;
    // A printer whose driver gives no document settings prints nothing.
    const LONG size = DocumentPropertiesW(0, handle, printer.c_str(), nullptr, nullptr, 0);
    ClosePrinter(handle);
    return size >= LONG(sizeof(DEVMODEW));
}

bool CControlForm::PrintNewForm(bool newForm) {
    if (newForm) {
        layout_.ReadDeviceSettings();
        FormSettings s = layout_.GetSnapshot(-1);
        s.faxResolution = layout_.printFax.Resolution;
        s.contrast = layout_.printScan.Contrast;
        s.scanMode = layout_.printScan.Mode;
        s.scale = 0;
        s.collate = layout_.printCopy.Collate;
        s.fileType = layout_.printScanToFileType;
        layout_.AddSnapshot(s);
        FormFaxList from, to;
        layout_.BuildFaxLists(from, to);
        layout_.AddToList(to);
        layout_.AddFromList(from);
        // The new form ID must be in the file before a sheet carries it:
        // a sheet whose ID the file does not hold would later be read with
        // the lists of another form. Without the save nothing is printed.
        if (layout_.Changed() && !Save()) return false;
    }

    const std::u16string printer = toWide(CMFPServices::GetPrinterName());
    HANDLE handle = 0;
    if (!OpenPrinterW(printer.c_str(), &handle, nullptr)) return false;

    bool printed = false;
    HDC dc = 0;
    const LONG size = DocumentPropertiesW(0, handle, printer.c_str(), nullptr, nullptr, 0);
    if (size >= LONG(sizeof(DEVMODEW))) {
        const size_t bytes = static_cast<size_t>(size);
        std::vector<BYTE> kept(bytes), working(bytes);
        auto* keptDm = reinterpret_cast<DEVMODEW*>(kept.data());
        auto* dm = reinterpret_cast<DEVMODEW*>(working.data());
        if (DocumentPropertiesW(0, handle, printer.c_str(), keptDm, nullptr, kDmOutBuffer) >= 0 &&
            DocumentPropertiesW(0, handle, printer.c_str(), dm, nullptr, kDmOutBuffer) >= 0) {
            dm->dmFields = DM_COPIES | DM_PRINTQUALITY | kDmColor;
            dm->dmCopies = 1;
            const int os = CMFPServices::GetOSKind();
            dm->dmPrintQuality = (os == 3 || os == 4) ? -7 : -2;
            dm->dmColor = DMCOLOR_MONOCHROME;
            DocumentPropertiesW(0, handle, printer.c_str(), dm, dm, kDmInBuffer | kDmOutBuffer);
            dc = CreateDCW(nullptr, printer.c_str(), nullptr, dm);
        }
    }
    if (dc) {
        DOCINFOW doc{sizeof(DOCINFOW), kDocumentName, nullptr, nullptr, 0};
        if (StartDocW(dc, &doc) > 0) {
            if (StartPage(dc) > 0) {
                // Layout units are thousandths of an inch from the printable
                // area's corner; the context draws in device pixels.
                int dpi = GetDeviceCaps(dc, LOGPIXELSX);
                if (dpi <= 0) dpi = 300;
                layout_.Draw(dc, dpi);
                printed = EndPage(dc) > 0;
            }
            if (printed)
                printed = EndDoc(dc) > 0;
            else
                AbortDoc(dc);
        }
        DeleteDC(dc);
    }
    ClosePrinter(handle);
    return printed;
}
