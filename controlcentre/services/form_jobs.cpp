// The jobs of a read Control Form: the pages behind the form scanned to a
// Scan To destination, faxed to the marked Fax To entries through the
// temporary Speed Send group 69, copied on the device's printer, or a
// combination; defaults from the snapshot stored with the form's ID.
#include <string>
#include <vector>

#include "controlcentre/services/controlform.h"
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/speedsendrecords.h"
#include "controlcentre/services/strings.h"
#include "platform/files/fileapi.h"

namespace {

constexpr int kFormGroup = tvn::kControlFormGroup;

// Whether the Speed Send entry still has the name the form showed.
bool stillNamed(const CFormFaxEntry& e) {
    std::string name, address;
    DWORD type = 0;
    if (!CMFPServices::GetSpeedSendEntry(e.speedNumber, name, address, type, nullptr, nullptr)) return false;
    return tvn::sameTextNoCase(name, e.name);
}

}  // namespace

int CControlForm::ExecuteFax(std::vector<std::string>& files, bool fine, bool cover, int formId) {
    BYTE members[46] = {};
    FormFaxList from, to, chosen;
    layout_.GetFromList(from, formId);
    layout_.GetToList(to, formId);
    for (CFormRecord* r = layout_.FindMarked(tvn::FR_FAXTO); r; r = layout_.FindMarked(tvn::FR_FAXTO, r)) {
        if (r->value < 1 || size_t(r->value) > to.size()) continue;
        const CFormFaxEntry& e = to[size_t(r->value) - 1];
        chosen.push_back(e);
        if (e.speedNumber >= 1 && e.speedNumber <= 70) tvn::SetBit(e.speedNumber, members, true);
    }
    if (chosen.empty()) return 7;
    if (from.empty()) return 6;
    // A From position beyond the form's list is treated as no From entry.
    const int fromPos = GetMarkedValue(tvn::FR_FAXFROM, 1);
    if (fromPos < 1 || size_t(fromPos) > from.size()) return 6;
    if (!stillNamed(from[size_t(fromPos) - 1])) return 3;
    for (const CFormFaxEntry& e : chosen)
        if (!stillNamed(e)) return 3;
    // A user's own group 69 (made before that number was kept for these
    // faxes) moves out of the way; with no number free it is kept and the
    // fax is not sent.
    if (CMFPServices::FreeControlFormGroup() < 0) return 10;
    // The cover page goes first in the list that is sent; the caller's list
    // keeps only the scanned pages (they may still be copied or kept).
    std::vector<std::string> sent;
    std::string coverFile;
    if (cover) {
        if (!DrawCoverPage(coverFile, chosen, from[size_t(fromPos) - 1], int(files.size()))) return 8;
        sent.push_back(coverFile);
    }
    sent.insert(sent.end(), files.begin(), files.end());
    int result = 8;
    if (CMFPServices::SetSpeedSendGroup(kFormGroup, tvn::kControlFormGroupName, members, false, false) &&
        theServices.UploadSpeedSendList() == 0) {
        const int faxed = theServices.SpeedSendJob(kFormGroup, fine, sent);
        result = faxed == 0 ? 0 : faxed == tvn::SPEEDSEND_PAGE_UNREADABLE ? kFormFaxPageUnreadable : 8;
    }
    if (!coverFile.empty()) DeleteFileA(coverFile.c_str());
    return result;
}

int CControlForm::Execute() {
    const int id = layout_.ScannedFormId();
    const FormSettings snapshot = layout_.GetSnapshot(id);
    const bool fax = layout_.FindMarked(tvn::FR_FAX) != nullptr;
    const bool copy = layout_.FindMarked(tvn::FR_COPY) != nullptr;
    const bool scan = layout_.FindMarked(tvn::FR_SCAN) != nullptr;
    if (!fax && !copy && !scan) {
        FreeImage();
        return 5;
    }
    const int scale = GetMarkedValue(tvn::FR_SCALE, snapshot.scale);
    const int contrast = GetMarkedValue(tvn::FR_CONTRAST, snapshot.contrast);
    int mode = GetMarkedValue(tvn::FR_SCANMODE, snapshot.scanMode);
    int destination = 1, fileType = 1;
    if (fax && !scan && !copy) {
        mode = 1;
    } else {
        if (fax) {
            if (mode == 0) mode = 1;
            if (mode == 3) mode = 4;
        }
        if (scan) {
            destination = GetMarkedValue(tvn::FR_SCANTO, 1);
            fileType = GetMarkedValue(tvn::FR_SCANFILE, snapshot.fileType);
        }
    }
    const int quality = (copy && fileType == 1) ? 2 : -1;
    int count = 0;
    std::vector<std::string> files;
    const int scanned = theServices.ScanToJob(destination, fileType, mode, contrast, quality, &count, &files);
    // A failed scan (an empty feeder is none) ends the job: the pages it
    // saved are the user's when a scan was asked for, and only the job's
    // own otherwise.
    int result = 0;
    if (scanned != 0) {
        result = scan ? kFormScanFailed : fax ? 8 : 9;
        if (!scan)
            for (const std::string& f : files) DeleteFileA(f.c_str());
    } else if (count == 0 && (copy || scan)) {
        result = 4;
    } else {
        if (fax) {
            const bool fine = GetMarkedValue(tvn::FR_FAXRES, snapshot.faxResolution) != 0;
            const bool cover = GetMarkedValue(tvn::FR_FAXCOVER, 0) != 0 || count == 0;
            result = ExecuteFax(files, fine, cover, id);
        }
        if (copy && result == 0) {
            const int copies = GetMarkedValue(tvn::FR_COPIES, 1);
            const bool lastPageFirst = GetMarkedValue(tvn::FR_COLLATE, 0) != 0;
            // The copy prints nothing on a printer that cannot be opened:
            // that is a failed copy too.
            const int printed =
                PrinterOpens() ? theServices.PrintCopyByIndex(files, copies, mode, scale, lastPageFirst) : -1;
            if (printed != 0) result = printed == tvn::COPY_PAGE_UNREADABLE ? kFormCopyPageUnreadable : 9;
        }
        if (!scan || fileType == 3 || fileType == 4)
            for (const std::string& f : files) DeleteFileA(f.c_str());
    }
    FreeImage();
    return result;
}
