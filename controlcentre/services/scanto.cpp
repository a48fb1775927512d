// The Scan To menu of the device's panel: entries 1 to 14 read from the
// registry list "ScanToEntries" and sent one by one after the device's
// menu was cleared entry by entry.
#include <algorithm>
#include <cstring>

#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/recordset.h"
#include "controlcentre/services/registrykey.h"
#include "controlcentre/services/strings.h"

using namespace tvn;

namespace {

std::string listPath() { return CSettingsKey::ListPath(CSettingsKey::GetScanToEntriesKeyName()); }
std::string S(UINT id) { return servicesString(id); }
// Longest name kept for a menu entry. UploadScanToMenu counts the ":index" suffix inside it, so
// "Paint Shop" at index 3 becomes "Paint Shop:3", while a 16-character name loses its suffix
// entirely.
constexpr size_t kNameLength = 16;

}  // namespace

// Number 0 is refused with TX_NO_PRIORITY and nothing is sent. The device numbers its places as
// number plus 99, so place 1 is byte 100 and place 14 is byte 113; the rest of the zero-filled
// packet stays 0.
int CMFPServices::ClearScanToEntry(int number) {
    if (number == 0) return TX_NO_PRIORITY;
    BYTE packet[kScanToClearPacket] = {};
    packet[7] = SUB_SCANTO;
    packet[8] = BYTE(number + 99);
    BYTE reply[kScanToClearReply] = {};
    return Transact(CMD_SET, packet, sizeof packet, reply, sizeof reply);
}

int CMFPServices::SendScanToEntry(const ScanToMenuEntry& entry, int number) {
    if (number == 0) return TX_NO_PRIORITY;
    ScanToRecord r{};
    r.Entry = BYTE(number + 99);
    r.FileType = entry.FileType;
    // The record is zero-initialised, so a short name is zero-padded; a name as long as the field
    // or longer fills it with no terminator.
    std::memcpy(r.Name, entry.Name.data(), std::min(entry.Name.size(), sizeof r.Name));
    BYTE packet[kScanToPacket] = {};
    packet[7] = SUB_SCANTO;
    std::memcpy(packet + 8, &r, sizeof r);
    BYTE reply[kStatusReply] = {};
    return Transact(CMD_SET, packet, sizeof packet, reply, sizeof reply);
}

int CMFPServices::SendScanToMenu(const std::vector<ScanToMenuEntry>& entries) {
    // Every place is cleared first and the results are ignored, so places with no entry in the
    // vector end up empty.
    for (int n = 1; n <= kScanToEntries; ++n) ClearScanToEntry(n);
    int r = TX_OK;
    for (const ScanToMenuEntry& e : entries) {
        r = SendScanToEntry(e, e.Number);
        // The first failed send stops the loop, so later entries stay unsent; it sets the
        // RefreshPending flag, and its code is returned.
        if (r != TX_OK) {
            SetRefreshPending(true);
            break;
        }
    }
    return r;
}

// Answers 0 when a record with this index is found, using the first one in list order. Answers 1
// when the list cannot be opened, is empty or lacks the index. The name is cut to kNameLength with
// no ":index" suffix.
int CMFPServices::GetScanToEntry(ScanToMenuEntry& entry, int number) {
    CRegRecordSet set;
    if (set.Open(listPath()) != 0 || set.GetRecordCount() == 0) return 1;
    set.MoveFirst();
    while (!set.IsEOF()) {
        DWORD index = 0;
        if (set.GetDWord(S(IDS_SCANTO_INDEX), index) && index == DWORD(number)) {
            DWORD type = 0;
            std::string name;
            set.GetDWord(S(IDS_FILE_TYPE), type);
            set.GetString(S(IDS_SCANTO_DISPLAYNAME), name);
            entry.Number = BYTE(number);
            entry.FileType = BYTE(type);
            entry.Name = name.substr(0, kNameLength);
            entry.Application.clear();
            set.GetString(S(IDS_APPLICATION), entry.Application);
            return 0;
        }
        set.MoveNext();
    }
    return 1;
}

int CMFPServices::UploadScanToMenu() {
    std::vector<ScanToMenuEntry> entries;
    CRegRecordSet set;
    if (set.Open(listPath()) == 0 && set.GetRecordCount() > 0) {
        set.MoveFirst();
        while (!set.IsEOF()) {
            DWORD index = 0, type = 0;
            set.GetDWord(S(IDS_SCANTO_INDEX), index);
            // The menu has the places 1 to 14; a record outside them (or
            // beyond the 14th) has no place on the device.
            if (index >= 1 && index <= DWORD(kScanToEntries) && entries.size() < size_t(kScanToEntries)) {
                ScanToMenuEntry e;
                std::string name;
                set.GetString(S(IDS_SCANTO_DISPLAYNAME), name);
                set.GetString(S(IDS_APPLICATION), e.Application);
                set.GetDWord(S(IDS_FILE_TYPE), type);
                e.Number = BYTE(index);
                e.FileType = BYTE(type);
                e.Name = (name + ":" + std::to_string(index)).substr(0, kNameLength);
                entries.push_back(e);
            }
            set.MoveNext();
        }
    }
    set.Close();
    // With no usable record the device is not touched, so its menu keeps its old entries rather
    // than being cleared.
    if (entries.empty()) return TX_OK;
    return SendScanToMenu(entries);
}
