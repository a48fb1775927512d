// The tool's one dialog: it reads the device's firmware version, compares
// it with the image's, and downloads the image, interactively through its
// buttons or unattended from a one-shot timer. Its result becomes the
// program's exit code.
#pragma once

#include <string>

#include "platform/framework/afx.h"
#include "romflash/fwdesc.h"
#include "romflash/image.h"
#include "romflash/libraries.h"
#include "romflash/switches.h"

namespace romflash {

// Exit codes.
constexpr int kUpgradeComplete = 0;
constexpr int kNoUpgradeRequired = 1;
constexpr int kErrorBeforeDownload = 2;
constexpr int kErrorDuringDownload = 3;

class UpgradeDialog : public framework::CDialog {
public:
    UpgradeDialog(RunMode mode, const FirmwareDescription& description);
    ~UpgradeDialog() override;

    int result() const;

    BOOL OnInitDialog() override;
    void OnCancel() override;

    const framework::MessageMap* GetMessageMap() const override { return &map; }
    static const framework::MessageMap map;

private:
    // The version query: the port reserved, the model read, the version
    // compared with the image's.
    void readVersion();
    void download();
    void unattendedRun();
    void exitTool();

    // Steps shared by the query and the check after a download: the model
    // read and the version command. -1 when the version could not be had
    // (the status line says why).
    enum class ModelRead { Matched, Failed, NotMatched };
    ModelRead readModel();
    // Through Portshare on Windows 2000 unless `throughUsb`, else through
    // the USB library.
    int versionCommand(DWORD port, bool throughUsb);
    // The device's version after a download (shown in its field), or -1
    // when the device does not tell it.
    int versionAfterDownload();

    // Why no image may go to the device, or empty: a "File_Ver" that is
    // no version, an image larger than the tool takes, or an image whose
    // own header names another version than "File_Ver" (the device would
    // take it and the check after the download could never find the
    // described version). The image is read from its file when none is
    // held, and held from then on, so that the bytes checked are the bytes
    // the download sends; a refused image is let go, so the next check
    // reads the file again.
    std::string versionRefusal();

    void setStatus(const std::string& text);
    void showVersion(int id, int times100);
    // The end of every download: "Exit" back, the progress bar hidden,
    // the image let go (the next download reads the file again).
    void endDownload();
    // The port host, then the control centre when the download stopped it.
    void restartPrograms(const std::string& folder, bool controlCentre);
    bool win2000() const;

    RunMode mode_;
    FirmwareDescription description_;
    FirmwareImage image_;  // held from the check to the end of the download
    DeviceLibraries libraries_;
    int result_ = kUpgradeComplete;
    bool recovery_ = false;
    bool unattendedDone_ = false;
    DWORD lastPort_ = 0;
    HBRUSH background_ = 0;  // the dialog's grey
};

}  // namespace romflash
