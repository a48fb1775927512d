// Synchronisation between the registry's copies and the device: while
// "RefreshPending" is clear the device is the master and its values
// overwrite the registry's; while it is set the registry's settings and
// lists are sent to the device, and the flag is cleared only when every
// step succeeded. The first run writes the defaults and sets the flag.
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/recordset.h"
#include "controlcentre/services/registrykey.h"
#include "controlcentre/services/strings.h"
#include "platform/framework/shell.h"
#include "platform/files/fileapi.h"

using namespace tvn;

namespace {

// Clears the synchronisation busy flag on every way out.
class BusyByte {
public:
    explicit BusyByte(BYTE& flag) : flag_(flag) { flag_ = 1; }
    ~BusyByte() { flag_ = 0; }
    BusyByte(const BusyByte&) = delete;
    BusyByte& operator=(const BusyByte&) = delete;

private:
    BYTE& flag_;
};

}  // namespace

void CMFPServices::SyncSettings() {
    if (syncBusy_) return;
    BusyByte busy(syncBusy_);
    if (!IsRefreshPending()) {
        FaxSettings fax;
        CopySettings copy;
        ScanSettings scan;
        if (GetSettings(&fax, &copy, &scan) == TX_OK) {
            SaveFaxSettings(fax);
            SaveCopySettings(copy);
            SaveScanSettings(scan);
        }
        FaxForwardSettings forward;
        if (ReadFaxForward(forward) == TX_OK) SaveFaxForward(forward);
        SetRefreshPending(false);
        return;
    }
    FaxSettings fax;
    CopySettings copy;
    ScanSettings scan;
    bool opened = LoadFaxSettings(fax, false);
    opened = LoadCopySettings(copy) && opened;
    opened = LoadScanSettings(scan) && opened;
    if (opened && SetSettings(&fax, &copy, &scan, 0) != TX_OK) return;
    FaxForwardSettings forward;
    if (LoadFaxForward(forward) && SendFaxForward(&forward) != TX_OK) return;
    if (UploadScanToMenu() != TX_OK) return;
    if (UploadSpeedSendList() != TX_OK) return;
    SetRefreshPending(false);
}

void CMFPServices::InitializeServices() {
    transactionBusy_ = 0;
    syncBusy_ = 0;
    propertiesBusy_ = 0;
    CSettingsKey base;
    if (!base.Open("")) return;
    DWORD initialized = 0;
    if (base.GetDWord("ServicesInitialized", initialized) && initialized != 0) return;

    FaxSettings fax;
    CopySettings copy;
    ScanSettings scan;
    FaxForwardSettings forward;
    GetDefaultFaxSettings(fax);
    GetDefaultCopySettings(copy);
    GetDefaultScanSettings(scan);
    GetDefaultFaxForward(forward);
    SaveFaxSettings(fax);
    SaveCopySettings(copy);
    SaveScanSettings(scan);
    SaveFaxForward(forward);

    CRegRecordSet list;
    if (list.Open(CSettingsKey::ListPath(CSettingsKey::GetScanToEntriesKeyName())) == 0 &&
        list.GetRecordCount() == 0) {
        const std::string folder = GetUserFolder();
        const struct {
            DWORD index;
            UINT name;
            DWORD fileType;
        } defaults[] = {{1, IDS_USER_FOLDER, 0}, {2, IDS_EMAIL, 3}};
        for (const auto& d : defaults) {
            if (list.AddNew() < 0) break;
            list.SetDWord(servicesString(IDS_SCANTO_INDEX), d.index);
            list.SetString(servicesString(IDS_SCANTO_DISPLAYNAME), servicesString(d.name));
            list.SetString(servicesString(IDS_APPLICATION), folder);
            list.SetDWord(servicesString(IDS_FILE_TYPE), d.fileType);
            list.ClearNewFlag();
        }
    }
    list.Close();
    SetRefreshPending(true);
    base.SetDWord("ServicesInitialized", 1);
}

std::string CMFPServices::GetUserFolder() {
    char path[MAX_PATH] = {};
    if (SHGetSpecialFolderPathA(0, path, CSIDL_MYPICTURES, FALSE)) return path;
    // No picture folder from the shell: "My Pictures" in the user's documents
    // folder, or in the fixed documents folder, made when missing.
    std::string documents = SHGetSpecialFolderPathA(0, path, CSIDL_PERSONAL, FALSE) ? std::string(path)
                                                                                     : servicesString(IDS_MY_DOCUMENTS);
    std::string folder = documents + "\\" + servicesString(IDS_MY_PICTURES);
    CreateDirectoryA(documents.c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}
