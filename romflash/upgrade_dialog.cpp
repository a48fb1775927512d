/*
 * Runs the upgrade dialog: it shows the description's model, image path and version, and binds the
 * device libraries. It then either waits for the user's buttons or, when unattended, runs once
 * from a one-second timer. Reading the version reserves the port, matches the model in the device
 * ID and compares the device's version with the file's. A download stops the programs that share
 * the device, sends a start command and the image in blocks, waits for the device to reprogram and
 * come back, then reads its version to decide the result. image_ holds the image read once and
 * checked by versionRefusal; result_ carries the outcome to result().
 */
#include "romflash/upgrade_dialog.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/handles.h"
#include "platform/files/fileapi.h"
#include "platform/framework/paint.h"
#include "platform/ipc/version.h"
#include "romflash/debugline.h"
#include "romflash/dialog_ids.h"
#include "romflash/image.h"
#include "romflash/packets.h"
#include "romflash/programs.h"

namespace romflash {

namespace {

constexpr const char* kPrinterErrorText =
    "An error occured or your printer is not ready.\n\nPlease unplug your printer and plug it back in again.When it "
    "is ready, press the Retry button below.";
constexpr const char* kPrinterErrorCaption = "Printer Error";
// Size of each write in the download; the last block takes what is left, so a 10000-byte image
// goes as 4096, 4096 and 1808.
constexpr DWORD kBlockSize = 4096;

// Handlers receive the base window; the map below is this dialog's, so the downcast reaches its
// members.
UpgradeDialog& self(framework::CWnd& w) { return static_cast<UpgradeDialog&>(w); }

}  // namespace

// Chains to the base dialog's map. The timer handler reacts only to the unattended timer's id, and
// WM_CTLCOLORDLG returns the grey brush made in OnInitDialog.
const framework::MessageMap UpgradeDialog::map{
    &framework::CDialog::map,
    {
        framework::onCommand(IDC_READ_VERSION, BN_CLICKED,
                             [](framework::CWnd& w, WPARAM, LPARAM) {
                                 self(w).readVersion();
                                 return LRESULT{0};
                             }),
        framework::onCommand(IDC_UPGRADE_NOW, BN_CLICKED,
                             [](framework::CWnd& w, WPARAM, LPARAM) {
                                 self(w).download();
                                 return LRESULT{0};
                             }),
        framework::onCommand(IDC_EXIT, BN_CLICKED,
                             [](framework::CWnd& w, WPARAM, LPARAM) {
                                 self(w).exitTool();
                                 return LRESULT{0};
                             }),
        framework::onMessage(WM_CTLCOLORDLG,
                             [](framework::CWnd& w, WPARAM, LPARAM) { return LRESULT(self(w).background_); }),
        framework::onMessage(WM_TIMER,
                             [](framework::CWnd& w, WPARAM id, LPARAM) {
                                 if (id == kUnattendedTimer) self(w).unattendedRun();
                                 return LRESULT{0};
                             }),
    }};

UpgradeDialog::UpgradeDialog(RunMode mode, const FirmwareDescription& description)
    : CDialog(IDD_UPGRADE), mode_(mode), description_(description), recovery_(mode == RunMode::SilentForce) {}

int UpgradeDialog::result() const {
    // An unattended run that ended before its timer ran did nothing: its
    // exit code must not say the upgrade completed.
    if (unattended(mode_) && !unattendedDone_ && result_ == kUpgradeComplete) return kErrorBeforeDownload;
    return result_;
}

// Freeing again after exitTool or unattendedRun does nothing, since free leaves an empty set.
UpgradeDialog::~UpgradeDialog() {
    libraries_.free();
    if (background_) DeleteObject(background_);
}

// True for an NT platform with major version 5 or above. v starts zeroed, so a failed
// GetVersionExA answers false.
bool UpgradeDialog::win2000() const {
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    GetVersionExA(&v);
    return v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion > 4;
}

void UpgradeDialog::setStatus(const std::string& text) {
    SetDlgItemTextA(m_hWnd, IDC_STATUS, text.c_str());
    // Each status is also written to the debug output.
    debugLine("%s", text.c_str());
}

// Returns the text that forbids a download, or an empty string. A negative file version refuses at
// once. Otherwise the image is read if not already held; a file that is too large refuses, and so
// does one whose header version differs from the file version, for example header 120 against
// File_Ver 125, shown as 1.20 and 1.25. An unreadable image, or one without a header, passes here.
std::string UpgradeDialog::versionRefusal() {
    if (description_.fileVersion < 0)
        return framework::format("File version error...(File_Ver=%s)", description_.fileVersionText.c_str());
    if (image_.status != FirmwareImage::Status::Read)
        image_ = readImage(description_.imagePath, description_.imagePathTooLong);
    std::string refusal;
    const int own = image_.status == FirmwareImage::Status::Read ? imageVersion(image_.bytes) : kNoImageVersion;
    if (image_.status == FirmwareImage::Status::TooLarge)
        refusal = framework::format("File too large...(%s, %llu bytes; at most %lu)", description_.imagePath.c_str(),
                                    static_cast<unsigned long long>(image_.fileSize),
                                    static_cast<unsigned long>(kMaxImageSize));
    else if (own >= 0 && own != description_.fileVersion)
        refusal = framework::format("Image version error...(image %3.2f, File_Ver %3.2f)", own * 0.01,
                                    description_.fileVersion * 0.01);
    // A refused image is dropped, so the next call reads the file afresh.
    if (!refusal.empty()) image_ = FirmwareImage{};
    return refusal;
}

void UpgradeDialog::showVersion(int id, int times100) {
    // Versions are kept times 100: 125 shows as 1.25.
    SetDlgItemTextA(m_hWnd, id, framework::format("%3.2f", times100 * 0.01).c_str());
}

BOOL UpgradeDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // The brush is made once and deleted in the destructor.
    if (!background_) background_ = CreateSolidBrush(RGB(192, 192, 192));
    SetWindowText(framework::format("%s (%s)", kToolTitle, kToolVersion));
    SetDlgItemTextA(m_hWnd, IDC_MODEL, description_.model.c_str());
    SetDlgItemTextA(m_hWnd, IDC_IMAGE_PATH, description_.imagePath.c_str());
    if (description_.fileVersion >= 0)
        showVersion(IDC_IMAGE_VERSION, description_.fileVersion);
    else
        SetDlgItemTextA(m_hWnd, IDC_IMAGE_VERSION, description_.fileVersionText.c_str());
    // Told from the start to a user; an unattended run tells it when it runs.
    if (!unattended(mode_)) {
        // An image refused here only sets the status; the download buttons check again when
        // pressed.
        const std::string refusal = versionRefusal();
        if (!refusal.empty()) setStatus(refusal);
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_UPGRADE_NOW), FALSE);
    if (unattended(mode_)) ::EnableWindow(::GetDlgItem(m_hWnd, IDC_READ_VERSION), FALSE);
    // Both libraries are bound before the unattended timer exists: the
    // error box below runs a modal loop, and a timer dispatched there would
    // start the run with nothing to talk to the device through.
    std::string failure;
    if (!libraries_.load(&failure)) {
        // Releases whichever library loaded before the failure.
        libraries_.free();
        MessageBoxA(0, failure.c_str(), kToolTitle, MB_OK | MB_ICONERROR);
        // Set before the dialog ends, so result() reports the failure.
        result_ = kErrorBeforeDownload;
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // The run starts in unattendedRun one second after the dialog is up.
    if (unattended(mode_)) SetTimer(m_hWnd, kUnattendedTimer, 1000, nullptr);
    return TRUE;
}

void UpgradeDialog::exitTool() {
    // The timer is stopped first, so an unattended run cannot start while the dialog closes.
    KillTimer(m_hWnd, kUnattendedTimer);
    libraries_.free();
    EndDialog(IDCANCEL);
}

// Escape and the close box go through the same path as the Exit button.
void UpgradeDialog::OnCancel() { exitTool(); }

// ---- the version query -------------------------------------------------

UpgradeDialog::ModelRead UpgradeDialog::readModel() {
    // Failed when the ID cannot be read. Otherwise the description's model text must appear
    // anywhere in the ID, which is cut at its reported length or at its first zero, whichever is
    // shorter.
    char id[kDeviceIdBufferSize] = {};
    DWORD length = 0;
    if (!libraries_.getDeviceId(id, &length)) return ModelRead::Failed;
    length = std::min<DWORD>(length, DWORD(strnlen(id, sizeof id - 1)));
    if (std::string(id, length).find(description_.model) == std::string::npos) return ModelRead::NotMatched;
    return ModelRead::Matched;
}

// On Windows 2000 or later, unless USB is asked for, the query goes through the port's SendCommand
// and must return exactly 10 bytes. Otherwise it is written through the USB library and read back
// a second later. Returns the version times 100, or -1 after setting the status.
int UpgradeDialog::versionCommand(DWORD port, bool throughUsb) {
    BYTE reply[kVersionReplyLength] = {};
    if (win2000() && !throughUsb) {
        LONG n = libraries_.sendCommand(port, 0, CMD_FIRMWARE_VERSION, 7, reply, kVersionReplyLength);
        if (n != kVersionReplyLength) {
            setStatus("Writing version command error...!");
            return -1;
        }
    } else {
        DWORD written = 0, got = 0;
        if (libraries_.writeUsb(CMD_FIRMWARE_VERSION, 7, &written, "1000") != 0 || written != 7) {
            setStatus("Writing version command error...!");
            return -1;
        }
        Sleep(1000);
        libraries_.readUsb(reply, kVersionReplyLength, &got, "1000");
        if (got < DWORD(kVersionReplyLength)) {
            setStatus("Reading version data error...!");
            // In Silent mode this leaves recovery_ set, so unattendedRun still downloads, in
            // recovery mode, even though readVersion marked an error.
            if (unattended(mode_)) recovery_ = true;
            return -1;
        }
    }
    int version = versionFromReply(reply);
    // Anything but three digits is no version to compare with.
    if (version < 0) setStatus("Reading version data error...!");
    return version;
}

void UpgradeDialog::readVersion() {
    if (!libraries_.bound()) return;
    const DWORD port = libraries_.requestPort(m_hWnd, kPrinterName, 0);
    // A port handle outside 1 to 99 is taken to mean the port is busy.
    if (port < 1 || port > 99) {
        setStatus("Port is busy...!");
        result_ = kErrorBeforeDownload;
        return;
    }
    // Kept for versionAfterDownload, which passes it on although its USB path does not use it.
    lastPort_ = port;
    // Every later return releases the port, and the retry path releases it before downloading.
    auto release = [&] { libraries_.releasePort(m_hWnd, port); };
    auto askRetry = [&] {
        return MessageBoxA(m_hWnd, kPrinterErrorText, kPrinterErrorCaption, MB_RETRYCANCEL | MB_ICONQUESTION) ==
               IDRETRY;
    };
    char id[kDeviceIdBufferSize] = {};
    DWORD length = 0;
    // An interactive run asks to retry until the ID reads or the user cancels; an unattended run
    // gives up at the first failure.
    while (!libraries_.getDeviceId(id, &length)) {
        if (!unattended(mode_)) {
            setStatus("Reading model error...!");
            if (askRetry()) continue;
        }
        result_ = kErrorBeforeDownload;
        release();
        return;
    }
    ModelRead model = readModel();
    if (model == ModelRead::Failed) {
        setStatus("Reading model error...!");
        release();
        if (!unattended(mode_) && askRetry()) {
            // The device may be stuck in its loader: download in recovery mode.
            recovery_ = true;
            download();
            return;
        }
        result_ = kErrorBeforeDownload;
        return;
    }
    if (model == ModelRead::NotMatched) {
        setStatus("Model not matched...!");
        release();
        result_ = kErrorBeforeDownload;
        return;
    }
    Sleep(500);
    int version = versionCommand(port, false);
    if (version < 0) {
        release();
        result_ = kErrorBeforeDownload;
        return;
    }
    showVersion(IDC_DEVICE_VERSION, version);
    // Checked only after the device answered, so even a refusal leaves the device's version on
    // show.
    const std::string refusal = versionRefusal();
    if (!refusal.empty()) {
        setStatus(refusal);
        result_ = kErrorBeforeDownload;
    } else if (version < description_.fileVersion) {
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_UPGRADE_NOW), TRUE);
        setStatus("Ready to upgrade...");
    } else {
        setStatus("No Upgrade Required...!");
        // When the device is older, result_ is left as it was; unattendedRun downloads only while
        // result_ still equals kUpgradeComplete or recovery is set.
        result_ = kNoUpgradeRequired;
    }
    release();
    // The device answered in normal mode, so any earlier recovery request is cleared.
    recovery_ = false;
}

// ---- the download --------------------------------------------------------

void UpgradeDialog::endDownload() {
    // Dropping the image makes the next download read the file again.
    image_ = FirmwareImage{};
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_EXIT), TRUE);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PROGRESS), SW_HIDE);
}

void UpgradeDialog::download() {
    if (!libraries_.bound()) return;
    // Checked before anything is stopped or sent, on the bytes that are
    // sent: the image as it was read, whatever the file holds by now.
    const std::string refusal = versionRefusal();
    if (!refusal.empty()) {
        setStatus(refusal);
        result_ = kErrorBeforeDownload;
        return;
    }
    const std::string& path = description_.imagePath;
    // The image goes to the device as it is: the device checks what it
    // receives. Only a file that cannot be opened, or is empty, is refused.
    if (image_.status != FirmwareImage::Status::Read) {
        setStatus(framework::format("File open error...(%s)", path.c_str()));
        result_ = kErrorBeforeDownload;
        return;
    }
    // Let go by endDownload, after its last use.
    const std::vector<uint8_t>& bytes = image_.bytes;
    // Fits a DWORD, because a read image is no larger than kMaxImageSize.
    const DWORD size = DWORD(bytes.size());

    setStatus("Downloading...Do not turn off your printer.!");
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_UPGRADE_NOW), FALSE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_EXIT), FALSE);
    HWND progress = ::GetDlgItem(m_hWnd, IDC_PROGRESS);
    ::ShowWindow(progress, SW_SHOW);
    // The bar counts hundreds of bytes: a 1000000-byte image gives a range of 10000, and the
    // position is the bytes sent divided by 100.
    SendMessageA(progress, PBM_SETRANGE32, 0, LPARAM(size / 100));
    SendMessageA(progress, PBM_SETPOS, 1, 0);

    std::string folder;
    bool restartControlCentre = false;
    // The control centre is shut down only when its folder is found; restartControlCentre records
    // this, so it is restarted only if it was stopped.
    if (installFolder(&folder)) {
        startHidden(controlCentreCommand(folder, "/shutdown"));
        Sleep(3000);
        restartControlCentre = true;
    } else {
        debugLine("Failed get the path of TVNK3820.EXE in the registry");
    }
    startHidden("Portshare.exe -u");
    Sleep(4000);

    // An interactive run that fails leaves the programs stopped, so the
    // user can try again without them on the device; an unattended run has
    // nobody to do that and starts them again whatever ended it.
    auto fail = [&](const char* text, int result) {
        setStatus(text);
        result_ = result;
        if (unattended(mode_)) restartPrograms(folder, restartControlCentre);
        endDownload();
    };
    auto failBefore = [&](const char* text) { fail(text, kErrorBeforeDownload); };
    BYTE start[7];
    std::memcpy(start, CMD_DOWNLOAD_START, sizeof start);
    // Byte 3 selects the mode. Recovery mode expects no answer; normal mode reads an 8-byte answer
    // below.
    start[3] = recovery_ ? kRecoveryClass : kNormalClass;
    DWORD written = 0;
    if (libraries_.writeUsb(start, sizeof start, &written, "1000") != 0 || written != sizeof start) {
        failBefore("Writing download command error...!");
        return;
    }
    if (!recovery_) {
        Sleep(1000);
        BYTE reply[kDownloadReplyLength] = {};
        DWORD got = 0;
        libraries_.readUsb(reply, kDownloadReplyLength, &got, "1000");
        if (got < DWORD(kDownloadReplyLength)) {
            failBefore("Reading command error...!");
            return;
        }
        // A nonzero byte 7 means the device is not ready to take the image.
        if (reply[7] != 0) {
            failBefore("Printer is busy...!");
            return;
        }
    }

    Sleep(3000);
    DWORD sent = 0, lastMove = GetTickCount();
    while (sent < size) {
        const DWORD length = std::min<DWORD>(kBlockSize, size - sent);
        DWORD done = 0;
        // A failed or short block ends the download as an error during it; no block is sent again.
        if (libraries_.writeUsb(bytes.data() + sent, length, &done, "10000") != 0 || done != length) {
            fail("Writing data error...!", kErrorDuringDownload);
            return;
        }
        sent += length;
        // The bar is moved at most every 100 ms; the final position is set after the loop.
        if (GetTickCount() - lastMove >= 100) {
            SendMessageA(progress, PBM_SETPOS, WPARAM(sent / 100), 0);
            lastMove = GetTickCount();
        }
    }
    SendMessageA(progress, PBM_SETPOS, WPARAM(sent / 100), 0);

    setStatus("Writing complete....Programming.!");
    // Twenty seconds for programming, then up to five tries, two seconds apart, for the device ID:
    // about 30 seconds in all.
    Sleep(20000);
    bool back = false;
    char id[kDeviceIdBufferSize] = {};
    DWORD idLength = 0;
    for (int i = 0; i < 5 && !back; ++i) {
        Sleep(2000);
        back = libraries_.getDeviceId(id, &idLength) != 0;
    }
    // The device that came back may still run its old firmware: it refuses
    // an image it cannot program (a bad checksum, a cut or foreign file).
    // Only the image's version read back from it is an upgrade.
    bool upgraded = false;
    if (!back) {
        setStatus("Upgrade Failed....!");
        result_ = kErrorDuringDownload;
    } else {
        if (unattended(mode_)) {
            DWORD w = 0, got = 0;
            // The clear command's answer is read but not checked.
            libraries_.writeUsb(CMD_CLEAR_3, sizeof CMD_CLEAR_3, &w, "1000");
            Sleep(1000);
            BYTE reply[kClearReplyLength] = {};
            libraries_.readUsb(reply, kClearReplyLength, &got, "1000");
        }
        const int version = versionAfterDownload();
        // A failed read gives -1, which never equals a file version that versionRefusal has let
        // through, since that version is zero or more.
        upgraded = version == description_.fileVersion;
    }

    // The programs are restarted on every path that reaches here, interactive runs included.
    restartPrograms(folder, restartControlCentre);
    if (upgraded) {
        setStatus("Upgrade Complete....!");
        result_ = kUpgradeComplete;
    } else if (back) {
        setStatus("Upgrade Failed....!");
        result_ = kErrorDuringDownload;
    }
    recovery_ = false;
    endDownload();
}

int UpgradeDialog::versionAfterDownload() {
    // Read as the query does, without the port request and without asking
    // the user again. The port host has unloaded and taken Portshare's port
    // with it, so the command goes through the USB library on every system.
    Sleep(500);
    // Two reads in a row must both match the model before the version is asked for.
    if (readModel() != ModelRead::Matched || readModel() != ModelRead::Matched) return -1;
    Sleep(500);
    const int version = versionCommand(lastPort_, true);
    if (version >= 0) showVersion(IDC_DEVICE_VERSION, version);
    return version;
}

// Starts the port host, then five seconds later the control centre, without a switch, and only if
// it was stopped before.
void UpgradeDialog::restartPrograms(const std::string& folder, bool controlCentre) {
    setStatus("Restarting All-In-One software... Please wait.");
    Sleep(5000);
    startHidden("Portshare.exe");
    Sleep(5000);
    if (controlCentre) startHidden(controlCentreCommand(folder, ""));
}

// ---- unattended ----------------------------------------------------------

void UpgradeDialog::unattendedRun() {
    // The timer is stopped first, so the run happens only once.
    KillTimer(m_hWnd, kUnattendedTimer);
    // Never run without both libraries bound.
    if (!libraries_.bound()) return;
    // Marked done before anything else, so result() reports this run's outcome rather than the
    // error kept for a run that never started.
    unattendedDone_ = true;
    const std::string refusal = versionRefusal();
    if (!refusal.empty()) {
        // Nothing to compare the device with, or nothing it could take:
        // the device is not even asked.
        setStatus(refusal);
        result_ = kErrorBeforeDownload;
    } else {
        // SilentRetry skips the query and downloads in normal mode while result_ is unchanged.
        // SilentForce forces recovery mode. Silent downloads only after a query that found the
        // device older or that left recovery set.
        if (mode_ == RunMode::Silent) readVersion();
        if (mode_ == RunMode::SilentForce) recovery_ = true;
        if (result_ == kUpgradeComplete || recovery_) download();
    }
    // The last status reflects the run's result: complete, not required, or failed.
    if (result_ == kUpgradeComplete)
        setStatus("Upgrade complete....!");
    else if (result_ == kNoUpgradeRequired)
        setStatus("No Upgrade Required...!");
    else
        setStatus("Upgrade Failed....!");
    // The libraries are freed before the dialog ends; the destructor's free then does nothing.
    libraries_.free();
    EndDialog(IDCANCEL);
}

}  // namespace romflash
