/*
 * Checks a front-panel request's fields before it runs. Each check is an && chain of inRange
 * calls, so it stops at the first field out of range, and only that field gets a debug line. A
 * Speed Send request must also name an entry or group the device services can read back. A request
 * that fails any check returns false.
 */
#include "controlcentre/app/panelrequest.h"

#include <string>

#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/ocrclient.h"
#include "controlcentre/services/scanfiles.h"
#include "controlcentre/services/speedsendrecords.h"
#include "platform/base/debug.h"

namespace ccapp {

namespace {

// Contrast runs 0 to 4 and scan mode 0 to 5, both inclusive.
constexpr int kLastContrast = 4;
constexpr int kLastScanMode = 5;

void ignored(const char* request, const char* field, int value) {
    // For example ("Copy", "contrast", 7) gives "TVNK3820 : Copy request ignored: contrast 7".
    const std::string line =
        std::string("TVNK3820 : ") + request + " request ignored: " + field + " " + std::to_string(value) + "\n";
    OutputDebugStringA(line.c_str());
}

// True when the value lies in [low, high]; otherwise the debug line.
bool inRange(const char* request, const char* field, int value, int low, int high) {
    if (value >= low && value <= high) return true;
    ignored(request, field, value);
    return false;
}

// Entries 1 to tvn::kLastEntry are looked up as single entries; anything else is looked up as a
// group only if it lies between tvn::kFirstGroup and tvn::kSendAllGroup. A number outside both
// ranges is rejected without any lookup.
bool speedSendListed(int number) {
    std::string name, address;
    if (number >= 1 && number <= tvn::kLastEntry) {
        DWORD type = 0;
        return CMFPServices::GetSpeedSendEntry(number, name, address, type, nullptr, nullptr);
    }
    // Scratch buffer that receives the group's member set; it is zeroed first.
    BYTE members[tvn::kMemberSetSize] = {};
    return number >= tvn::kFirstGroup && number <= tvn::kSendAllGroup &&
           CMFPServices::GetSpeedSendGroup(number, name, members);
}

}  // namespace

// Contrast is checked before mode, so a request with both out of range logs only the contrast.
bool copyRequestValid(const tvn::PanelEvent& e) {
    return inRange("Copy", "contrast", e.contrast, 0, kLastContrast) &&
           inRange("Copy", "mode", e.mode, 0, kLastScanMode);
}

bool scanRequestValid(const tvn::PanelEvent& e) {
    // The value is turned back into an entry number first; for example a value of 99 + n is
    // checked as entry n against the Scan To range.
    return inRange("Scan To", "entry", int(e.value) - kScanToEntryBase, tvn::SCANTO_FOLDER,
                   tvn::SCANTO_LAST_APPLICATION) &&
           inRange("Scan To", "file type", e.fileType, tvn::FILETYPE_BMP, tvn::FILETYPE_RTF) &&
           inRange("Scan To", "contrast", e.contrast, 0, kLastContrast) &&
           inRange("Scan To", "mode", e.mode, 0, kLastScanMode);
}

// The ranges are checked before the list, so a request with a bad contrast or mode never reaches
// the Speed Send lookup.
bool speedSendRequestValid(const tvn::PanelEvent& e) {
    if (!inRange("Speed Send", "contrast", e.contrast, 0, kLastContrast) ||
        !inRange("Speed Send", "mode", e.mode, 0, kLastScanMode))
        return false;
    if (speedSendListed(e.value)) return true;
    // speedSendListed writes no debug line of its own, so the unknown number is reported here.
    ignored("Speed Send", "number", e.value);
    return false;
}

}  // namespace ccapp
