// The control centre as it starts on the machine: its icon in the
// notification area, the firmware prompt of
// the first settings opening (the device's firmware is older than the one
// the package carries), then the settings dialog with each of its eight
// pages shown in turn, and its About dialog from the system menu; then the
// boxes of the front panel's requests that fail (a Scan To with the feeder
// empty, a scan to e-mail the mail system cannot store, a copy and a Speed
// Send fax whose scanned page cannot be read), and the box it
// shows when it starts on a registry it cannot write, or cannot read.
#include <filesystem>
#include <fstream>

#include "controlcentre/app/resources.h"
#include "controlcentre/app/settings_resources.h"
#include "controlcentre/app/settingsapp.h"
#include "controlcentre/app/settingsdlg.h"
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/programpath.h"
#include "controlcentre/services/scanfiles.h"
#include "platform/base/machine.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/resources.h"
#include "platform/framework/script.h"
#include "sim/records.h"
#include "tools/gallery/roads.h"
#include "tools/gallery/tray.h"
#include "tools/machineroot/registryfault.h"
#include "tools/machineroot/speedsendentry.h"
#include "tools/machineroot/spoiledpage.h"
#include "tools/printlink/printlink.h"

namespace gallery {

namespace {

constexpr const char* kProgram = "controlcentre";
constexpr const char* kFolder = "C:\\Program Files\\Torvane";
// The pages in the settings dialog's order.
constexpr int kPages[CSettingsDlg::kMaxPages] = {
    ccapp::IDD_WELCOME_PAGE,   ccapp::IDD_PRINT_PAGE,      ccapp::IDD_FAX_PAGE,  ccapp::IDD_FAXADVANCED_PAGE,
    ccapp::IDD_SPEEDSEND_PAGE, ccapp::IDD_COPY_PAGE,       ccapp::IDD_SCAN_PAGE, ccapp::IDD_CONTROLFORM_PAGE};

// The firmware the package carries, newer than the device's.
void describeFirmware(int version) {
    auto p = machine::hostPath(std::string(kFolder) + "\\fwdesc.ini");
    if (!p) return;
    std::filesystem::create_directories(p->parent_path());
    std::ofstream(*p) << "[Download]\nModel=Torvane K3820\n\n[Torvane K3820]\nFW_File=k3820.bin\nFile_Ver=" << version
                      << "\n";
}

void onSettings(Camera& camera, SimulatedMachine& machine, CSettingsApp& app, HWND dialog) {
    CSettingsDlg* settings = app.settingsDialog();
    if (!settings) return;
    for (int i = 0; i < CSettingsDlg::kMaxPages; ++i) {
        settings->ShowPage(i);
        // The pages' timers fall due (the Welcome page's text comes up).
        machine.letTimePass(600);
        camera.markDrawn(kProgram, kPages[i]);
        camera.shootDialog(dialog, kProgram, kPages[i]);
    }
    camera.markDrawn(kProgram, ccapp::IDD_SETTINGS);
    SendMessageA(dialog, WM_SYSCOMMAND, ccapp::IDM_ABOUT, 0);
}

// A front-panel request as the device gives it: the event waits on the
// device and the alert comes through Portshare to the running program.
void panelRequest(SimulatedMachine& machine, uint8_t kind, uint8_t value, uint8_t fileType) {
    sim::PanelEvent e;
    e.kind = kind;
    e.value = value;
    e.mode = 2;
    e.contrast = 2;
    e.fileType = fileType;
    machine.device().pushPanelEvent(e);
    machine.device().pushAlert(1, 0, 0);
    machine.letTimePass(600);
}

// A panel request for two sheets whose first scanned page file another
// program spoils before the job reads it back.
void requestWithSpoiledPage(SimulatedMachine& machine, uint8_t kind, uint8_t value) {
    tvn::ScanToMenuEntry folder;
    CMFPServices::GetScanToEntry(folder, tvn::SCANTO_FOLDER);
    auto host = machine::hostPath(folder.Application);
    if (!host) return;
    machine::setSetting("ScannerFeeder", "2");
    spoilPageWhenSaved(machine.clock(), *host, 1);
    panelRequest(machine, kind, value, 0);
}

// The panel's requests whose jobs fail, each with its box: a Scan To the
// User Folder with no sheet in the feeder, a Scan To e-mail whose message
// the mail system cannot store (its outbox is a file), and a copy and a
// Speed Send fax whose scanned page cannot be read.
void failedPanelJobs(SimulatedMachine& machine) {
    constexpr uint8_t kUserFolder = 100, kEmail = 101, kJpeg = 1, kOneCopy = 1, kFaxEntry = 3;
    machine::setSetting("ScannerFeeder", "0");
    panelRequest(machine, sim::PANEL_SCAN, kUserFolder, kJpeg);
    const std::filesystem::path outbox = machine::root() / "outbox";
    std::error_code ec;
    std::filesystem::remove_all(outbox, ec);
    std::ofstream(outbox) << "not a folder";
    machine::setSetting("ScannerFeeder", "1");
    panelRequest(machine, sim::PANEL_SCAN, kEmail, kJpeg);
    std::filesystem::remove(outbox, ec);
    // The copy prints through the spooler, as on the user's machine.
    printlink::connectPrinterDcsToSpooler();
    requestWithSpoiledPage(machine, sim::PANEL_COPY, kOneCopy);
    printlink::disconnect();
    writeFaxEntry(kFaxEntry, "Office", "5550003", false, true);
    requestWithSpoiledPage(machine, sim::PANEL_SPEED_SEND, kFaxEntry);
}

// The program started on a registry it cannot write, then on one it cannot
// read: its box comes up once it runs. The registry is put back after each.
void registryFaults(Camera& camera, SimulatedMachine& machine) {
    for (bool junk : {false, true}) {
        DamagedRegistry damaged(machine::root(), junk);
        framework::script().reset();
        camera.watchMessageBoxes(kProgram);
        CSettingsApp app;
        std::string line;
        app.m_lpCmdLine = line.data();
        if (app.InitInstance()) machine.letTimePass(0);
        else camera.shots().push_back({kProgram, {"the control centre does not start on a damaged registry"}});
        ccapp::shutdown(app);
        app.ExitInstance();
    }
    framework::script().reset();
}

}  // namespace

void runControlCentre(Camera& camera, SimulatedMachine& machine) {
    framework::script().reset();
    // The program runs as its own file (its About dialog shows the file's version).
    const std::string program = std::string(kFolder) + "\\tvnk3820.exe";
    tvn::setProgramPath(program);
    framework::registerModuleFile(0, program);
    machine.device().setFirmwareVersion(105);
    describeFirmware(110);
    camera.watchMessageBoxes(kProgram);
    camera.watchDialogs(kProgram, {ccapp::IDD_ABOUT});
    // No to the firmware upgrade: the settings open.
    framework::script().answerMessageBox(IDNO);
    {
        CSettingsApp app;
        std::string line;
        app.m_lpCmdLine = line.data();
        if (app.InitInstance()) {
            shootTray(camera, kProgram);
            framework::script().onDialog(ccapp::IDD_SETTINGS,
                                         [&](framework::Modal& m) { onSettings(camera, machine, app, m.window); });
            app.OpenSettings();
            failedPanelJobs(machine);
        } else {
            camera.shots().push_back({kProgram, {"the control centre does not start"}});
        }
        ccapp::shutdown(app);
        app.ExitInstance();
    }
    registryFaults(camera, machine);
    tvn::setProgramPath("");
    framework::registerModuleFile(0, "");
    framework::script().reset();
}

}  // namespace gallery
