// The registry's copies of the device's settings: the subkeys "Fax",
// "Copy", "Scan" and "FaxForward" of the base key, their defaults, and the
// flag "RefreshPending".
#include "controlcentre/services/localtime.h"
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/registrykey.h"

using tvn::CopySettings;
using tvn::FaxForwardSettings;
using tvn::FaxSettings;
using tvn::ScanSettings;

namespace {

// The one-byte fax settings with their registry names.
struct FaxByte {
    const char* name;
    BYTE FaxSettings::*field;
    BYTE defaultValue;
};
// One table drives loading, saving and the defaults of every one-byte fax setting. The Reserved
// fields are absent, so they never reach the registry; the two strings and SyncTime are handled by
// name.
const FaxByte kFaxBytes[] = {
    {"Type", &FaxSettings::Type, 0},
    {"RingerVolume", &FaxSettings::RingerVolume, 2},
    {"SpeakerVolume", &FaxSettings::SpeakerVolume, 1},
    {"Resolution", &FaxSettings::Resolution, 0},
    {"Contrast", &FaxSettings::Contrast, 2},
    {"PaperSize", &FaxSettings::PaperSize, 0},
    {"MessageConfirm", &FaxSettings::MessageConfirm, 2},
    {"TXRXJournal", &FaxSettings::TXRXJournal, 0},
    {"RemoteReceive", &FaxSettings::RemoteReceive, 9},
    {"DialMode", &FaxSettings::DialMode, 0},
    {"UseECM", &FaxSettings::UseECM, 1},
    {"AutoReduction", &FaxSettings::AutoReduction, 2},
    {"DiscardSize", &FaxSettings::DiscardSize, 11},
    {"RetryInterval", &FaxSettings::RetryInterval, 3},
    {"RetryCount", &FaxSettings::RetryCount, 2},
    {"AnswerRings", &FaxSettings::AnswerRings, 1},
    {"ForcedMemory", &FaxSettings::ForcedMemory, 1},
    {"PrintID", &FaxSettings::PrintID, 1},
    {"ReceiveMode", &FaxSettings::ReceiveMode, 2},
    {"PrintQuality", &FaxSettings::PrintQuality, 0},
};

// Copy settings carry no default here: GetDefaultCopySettings fills them by member order.
struct CopyByte {
    const char* name;
    BYTE CopySettings::*field;
};
const CopyByte kCopyBytes[] = {
    {"Mode", &CopySettings::Mode},       {"Contrast", &CopySettings::Contrast},
    {"Scale", &CopySettings::Scale},     {"Collate", &CopySettings::Collate},
    {"PaperType", &CopySettings::PaperType}, {"Order", &CopySettings::Order},
};

struct ForwardByte {
    const char* name;
    BYTE FaxForwardSettings::*field;
};
// The two years are WORDs and are kept apart as DWORD values.
const ForwardByte kForwardBytes[] = {
    {"Status", &FaxForwardSettings::Status},       {"PrintOut", &FaxForwardSettings::PrintOut},
    {"StartDay", &FaxForwardSettings::StartDay},   {"StartMonth", &FaxForwardSettings::StartMonth},
    {"StartHour", &FaxForwardSettings::StartHour}, {"StartMinute", &FaxForwardSettings::StartMinute},
    {"EndDay", &FaxForwardSettings::EndDay},       {"EndMonth", &FaxForwardSettings::EndMonth},
    {"EndHour", &FaxForwardSettings::EndHour},     {"EndMinute", &FaxForwardSettings::EndMinute},
};

}  // namespace

std::string CMFPServices::GetRootKeyName() { return CSettingsKey::GetBaseKeyName(); }

// False only when the subkey "Fax" cannot be opened; the result of each value's own read is
// ignored. With syncTimeOnly only SyncTime is read, and the other fields are left as the caller
// had them.
bool CMFPServices::LoadFaxSettings(FaxSettings& fax, bool syncTimeOnly) {
    CSettingsKey key;
    if (!key.Open("Fax")) return false;
    if (!syncTimeOnly) {
        key.GetString("SystemID", fax.SystemID);
        key.GetString("SystemName", fax.SystemName);
        for (const FaxByte& b : kFaxBytes) key.GetByte(b.name, fax.*b.field);
    }
    key.GetBool("SyncTime", fax.SyncTime);
    return true;
}

bool CMFPServices::LoadCopySettings(CopySettings& copy) {
    CSettingsKey key;
    if (!key.Open("Copy")) return false;
    for (const CopyByte& b : kCopyBytes) key.GetByte(b.name, copy.*b.field);
    return true;
}

bool CMFPServices::LoadScanSettings(ScanSettings& scan) {
    CSettingsKey key;
    if (!key.Open("Scan")) return false;
    key.GetByte("Mode", scan.Mode);
    key.GetByte("Contrast", scan.Contrast);
    return true;
}

bool CMFPServices::LoadFaxForward(FaxForwardSettings& forward) {
    CSettingsKey key;
    if (!key.Open("FaxForward")) return false;
    for (const ForwardByte& b : kForwardBytes) key.GetByte(b.name, forward.*b.field);
    // A failed read empties the number.
    if (!key.GetString("PhoneNumber", forward.PhoneNumber)) forward.PhoneNumber.clear();
    DWORD year = 0;
    // Years are assigned only when read, and the DWORD is cut to a WORD.
    if (key.GetDWord("StartYear", year)) forward.StartYear = WORD(year);
    if (key.GetDWord("EndYear", year)) forward.EndYear = WORD(year);
    return true;
}

bool CMFPServices::SaveFaxSettings(const FaxSettings& fax) {
    CSettingsKey key;
    if (!key.Open("Fax")) return false;
    // The two strings are joined with &&, so SystemName is not written when SystemID fails. In the
    // loop the write comes before ok, so every byte is still written after an earlier failure, and
    // the result is false if any write failed.
    bool ok = key.SetString("SystemID", fax.SystemID) && key.SetString("SystemName", fax.SystemName);
    for (const FaxByte& b : kFaxBytes) ok = key.SetByte(b.name, fax.*b.field) && ok;
    return key.SetBool("SyncTime", fax.SyncTime) && ok;
}

bool CMFPServices::SaveCopySettings(const CopySettings& copy) {
    CSettingsKey key;
    if (!key.Open("Copy")) return false;
    bool ok = true;
    for (const CopyByte& b : kCopyBytes) ok = key.SetByte(b.name, copy.*b.field) && ok;
    return ok;
}

bool CMFPServices::SaveScanSettings(const ScanSettings& scan) {
    CSettingsKey key;
    if (!key.Open("Scan")) return false;
    // Contrast is not written when Mode fails.
    return key.SetByte("Mode", scan.Mode) && key.SetByte("Contrast", scan.Contrast);
}

bool CMFPServices::SaveFaxForward(const FaxForwardSettings& forward) {
    CSettingsKey key;
    if (!key.Open("FaxForward")) return false;
    bool ok = key.SetString("PhoneNumber", forward.PhoneNumber);
    for (const ForwardByte& b : kForwardBytes) ok = key.SetByte(b.name, forward.*b.field) && ok;
    // Years are written as full years in DWORD values, which is what LoadFaxForward reads back.
    ok = key.SetDWord("StartYear", forward.StartYear) && ok;
    return key.SetDWord("EndYear", forward.EndYear) && ok;
}

void CMFPServices::GetDefaultFaxSettings(FaxSettings& fax) {
    fax.SystemID.clear();
    fax.SystemName.clear();
    // Only the strings, the table's bytes and SyncTime are set; the Reserved fields keep whatever
    // the caller's struct held.
    for (const FaxByte& b : kFaxBytes) fax.*b.field = b.defaultValue;
    fax.SyncTime = true;
}

// Values are positional: Mode 4, Contrast 2, and Scale, Collate, PaperType and Order 0.
void CMFPServices::GetDefaultCopySettings(CopySettings& copy) { copy = CopySettings{4, 2, 0, 0, 0, 0}; }

void CMFPServices::GetDefaultScanSettings(ScanSettings& scan) { scan = ScanSettings{4, 2}; }

// Start and end both take the current local time, full year included, so the forwarding span has
// zero length. Status, PrintOut and the phone number start at zero or empty.
void CMFPServices::GetDefaultFaxForward(FaxForwardSettings& forward) {
    tvn::ClockRecord now = tvn::localTime();
    forward = FaxForwardSettings{};
    forward.StartDay = forward.EndDay = now.Day;
    forward.StartMonth = forward.EndMonth = now.Month;
    forward.StartYear = forward.EndYear = now.Year;
    forward.StartHour = forward.EndHour = now.Hour;
    forward.StartMinute = forward.EndMinute = now.Minute;
}

// The flag lives in the base key itself. pending starts false, so a key that cannot be opened
// answers false.
bool CMFPServices::IsRefreshPending() {
    CSettingsKey key;
    bool pending = false;
    if (key.Open("")) key.GetBool("RefreshPending", pending);
    return pending;
}

// If the key cannot be opened, the write is dropped without any report. SendScanToMenu sets the
// flag after a failed send.
void CMFPServices::SetRefreshPending(bool pending) {
    CSettingsKey key;
    if (key.Open("")) key.SetBool("RefreshPending", pending);
}
