// The control centre's one service object, theServices: its link to
// Portshare (alert registration, port priority held for one command
// exchange at a time, the link-state report), the device commands, the
// device's settings and their synchronisation with the registry, the Speed
// Send list and the Scan To menu, and the small printer and program
// services the pages and the alert window call. Results are small
// integers (0 success), never exceptions; re-entry through message pumps
// is refused by busy bytes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "controlcentre/services/devicecommands.h"
#include "controlcentre/services/settingsrecords.h"
#include "controlcentre/services/speedsendrecords.h"
#include "platform/base/wintypes.h"

class CRegRecordSet;

namespace tvn {
// What PrintCopy answers besides 0 (printed).
constexpr int COPY_NO_PRINTER = 1;   // the printer does not open or gives no settings or drawing context
constexpr int COPY_NOT_PRINTED = 2;  // the document or one of its pages could not be started or ended
constexpr int COPY_NO_PAGE = 3;      // no page file was given: nothing was printed
constexpr int COPY_PAGE_UNREADABLE = 4;  // a page file could not be loaded: the copy was taken back whole
// What SpeedSendJob answers besides 0 (sent).
constexpr int SPEEDSEND_NO_ENTRY = 1;         // the number is neither an entry nor a group: nothing was sent
constexpr int SPEEDSEND_FAX_NOT_SENT = 2;     // the fax did not go (the device refused it, or no number to dial)
constexpr int SPEEDSEND_PAGE_UNREADABLE = 3;  // a page file could not be read: nothing was sent at all
}  // namespace tvn

class CMFPServices {
public:
    CMFPServices();
    virtual ~CMFPServices();
    CMFPServices(const CMFPServices&) = delete;
    CMFPServices& operator=(const CMFPServices&) = delete;

    // --- link to Portshare ---------------------------------------------
    void RegisterAlertWindow(HWND window);
    DWORD UnregisterAlertWindow();
    bool RequestPriority();
    void ReleasePriority();
    // Bytes received (0 without a port handle).
    LONG SendPacket(const BYTE* packet, size_t length, BYTE* reply, size_t replyLength);
    void SetCommState(bool available);
    static void BuildHeader(BYTE command, BYTE* packet, size_t length);
    // One complete command exchange: TX_OK, TX_NO_PRIORITY or TX_BAD_REPLY.
    int Transact(BYTE command, BYTE* packet, size_t length, BYTE* reply, size_t replyLength);

    // --- commands ---------------------------------------------------------
    int GetPanelEvent(tvn::PanelEvent& event);
    // Whether the firmware description file names a newer version.
    bool CheckFirmwareVersion(float* deviceVersion, float* fileVersion);
    bool StartFirmwareUpgrade();

    // --- printer and program services --------------------------------------
    static std::string GetPrinterName();
    // 0 other, 1 Win32s, 2 Windows 95, 3 Windows 98, 4 Windows Me, 5 NT 4 or earlier, 6 Windows 2000.
    static int GetOSKind();
    static std::string GetProgramFilePath(const std::string& fileName);
    static std::string GetFormFilePath();
    static bool RunProgram(const std::string& commandLine, const std::string& path, int show);
    static bool StartControlProgram();
    void ShowPrinterProperties(const std::string& printerName);
    static bool IsPrinterInstalled(const std::string& printerName);

    // --- device settings and synchronisation ---------------------------------
    static std::string GetRootKeyName();
    int ReadSettingsBlock(BYTE* reply /* 105 bytes */);
    int WriteSettingsBlock(BYTE* packet /* 104 bytes */, BYTE* reply /* 9 bytes */);
    int GetSettings(tvn::FaxSettings* fax, tvn::CopySettings* copy, tvn::ScanSettings* scan);
    int GetFaxSettings(tvn::FaxSettings& fax) { return GetSettings(&fax, nullptr, nullptr); }
    int GetCopySettings(tvn::CopySettings& copy) { return GetSettings(nullptr, &copy, nullptr); }
    int GetScanSettings(tvn::ScanSettings& scan) { return GetSettings(nullptr, nullptr, &scan); }
    int SetSettings(const tvn::FaxSettings* fax, const tvn::CopySettings* copy, const tvn::ScanSettings* scan,
                    BYTE last);
    int SetFaxSettings(const tvn::FaxSettings& fax) { return SetSettings(&fax, nullptr, nullptr, 0); }
    int SetCopySettings(const tvn::CopySettings& copy) { return SetSettings(nullptr, &copy, nullptr, 0); }
    int SetScanSettings(const tvn::ScanSettings& scan) { return SetSettings(nullptr, nullptr, &scan, 0); }
    static bool LoadFaxSettings(tvn::FaxSettings& fax, bool syncTimeOnly);
    static bool LoadCopySettings(tvn::CopySettings& copy);
    static bool LoadScanSettings(tvn::ScanSettings& scan);
    static bool LoadFaxForward(tvn::FaxForwardSettings& forward);
    static bool SaveFaxSettings(const tvn::FaxSettings& fax);
    static bool SaveCopySettings(const tvn::CopySettings& copy);
    static bool SaveScanSettings(const tvn::ScanSettings& scan);
    static bool SaveFaxForward(const tvn::FaxForwardSettings& forward);
    static void GetDefaultFaxSettings(tvn::FaxSettings& fax);
    static void GetDefaultCopySettings(tvn::CopySettings& copy);
    static void GetDefaultScanSettings(tvn::ScanSettings& scan);
    static void GetDefaultFaxForward(tvn::FaxForwardSettings& forward);
    int ReadFaxForward(tvn::FaxForwardSettings& forward);
    int SendFaxForward(const tvn::FaxForwardSettings* forward);
    int SetPrinterClock(const tvn::ClockRecord* clock);
    static bool IsRefreshPending();
    static void SetRefreshPending(bool pending);
    void SyncSettings();
    void InitializeServices();
    // The folder where scanned pages are kept ("My Pictures"), without a trailing "\".
    static std::string GetUserFolder();

    // --- Speed Send and Scan To ---------------------------------------------
    static bool GetSpeedSendEntry(int number, std::string& name, std::string& address, DWORD& type,
                                  bool* fromFlag, bool* toFlag);
    static bool GetSpeedSendGroup(int number, std::string& name, BYTE* members /* 46 bytes */);
    static int FindSpeedSendRecord(CRegRecordSet& groups, int groupNumber);
    static bool SetSpeedSendGroup(int number, const std::string& name, const BYTE* members, bool fromFlag,
                                  bool toFlag);
    static bool ExpandSpeedSendIndex(int number, std::vector<int>& numbers);
    // Group 69 belongs to the Control Form's faxes: a group of the user's
    // under that number (not named "Control Form") takes the first free
    // user number. Returns that number, 0 when nothing had to move, -1 when
    // every user number is taken (the group stays where it is).
    static int FreeControlFormGroup();
    int ClearSpeedSendList(BYTE selector);
    int SendSpeedSendList(const tvn::SpeedSendRecord* records, size_t count);
    int UploadSpeedSendList();
    int ClearScanToEntry(int number);
    int SendScanToEntry(const tvn::ScanToMenuEntry& entry, int number);
    int SendScanToMenu(const std::vector<tvn::ScanToMenuEntry>& entries);
    static int GetScanToEntry(tvn::ScanToMenuEntry& entry, int number);
    int UploadScanToMenu();

    // --- scanning, copy and Speed Send ---------------------------------------
    // One TWAIN acquisition: *pages gets the 168-byte block of page bitmaps,
    // *count in: the page limit, out: the pages taken. 0 is success.
    int TwainScan(int scanMode, HGLOBAL* pages, int* count, int contrastIndex, bool longPage);
    static std::string MakeScanFileName(const std::string& folder, int fileType);
    static std::string MakeTempFileName(const std::string& extension, const std::string& prefix);
    // format: 0 BMP, 1 TIFF, 2 JPEG; quality -1 for the default.
    static bool SaveImageFile(HGLOBAL dib, const std::string& path, int format, int quality);
    // Scans sheets into the user folder until the feeder is empty or the
    // page limit (*count, 42 without) is reached; *files lists the pages
    // saved. The result is the last acquisition's, or SCANTO_NOT_SAVED when
    // a page could not be saved (that page's file is removed).
    int ScanToFiles(int fileType, int scanMode, int contrastIndex, int quality, int* count,
                    std::vector<std::string>* files);
    // Scans, recognises text when asked and hands the files to the
    // destination. 0 when done; otherwise the scan's code, the OCR
    // client's, SCANTO_MAIL_NOT_SENT or SCANTO_PROGRAM_NOT_STARTED. The
    // pages saved are kept in the user folder on every failure.
    int ScanToJob(int destination, int fileType, int scanMode, int contrastIndex, int quality, int* count,
                  std::vector<std::string>* files);
    // Prints every page file or none: 0, or one of the COPY_ results.
    int PrintCopy(const std::vector<std::string>& files, int copies, int copyType, float scale, bool lastPageFirst);
    int PrintCopyByIndex(const std::vector<std::string>& files, int copies, int copyType, int scaleIndex,
                         bool lastPageFirst);
    int CopyJob(const tvn::CopySettings& copy, int copies);
    // 0, or one of the SPEEDSEND_ results: the number is no entry or
    // group, the fax (when one is needed) was not sent, or a page file
    // cannot be read, which is found before any mail or fax goes out. An
    // e-mail member's message that fails is told by the mail client's own
    // box and fails nothing here; it does not keep the fax back.
    int SpeedSendJob(int speedNumber, bool fine, const std::vector<std::string>& files);

    // --- state ------------------------------------------------------------
    HWND AlertWindow() const { return alertWindow_; }
    DWORD PortHandle() const { return portHandle_; }
    DWORD AlertRegistration() const { return alertRegistration_; }
    bool LinkAvailable() const { return linkState_ != 0; }
    const char* DeviceName() const { return deviceName_; }

    // Shows and hides the wait cursor around transactions and file work
    // (the application installs it; without one nothing is shown).
    static void SetWaitCursorHook(std::function<void(bool)> hook);

private:
    char deviceName_[80];
    HWND alertWindow_ = 0;
    DWORD portHandle_ = DWORD(-1);
    DWORD alertRegistration_ = DWORD(-1);
    BYTE linkState_ = 1;
    BYTE transactionBusy_ = 0;
    BYTE syncBusy_ = 0;
    BYTE propertiesBusy_ = 0;
};

// The one service object of the program.
extern CMFPServices theServices;
