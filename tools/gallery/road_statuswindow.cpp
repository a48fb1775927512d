// The status window as it opens for the printer: the choice of printer
// when two are installed, each of its four pages, the cartridge change and
// alignment it leads through, the dialogs a print job raises (Move Duplex
// Output for both sides, the dry time), the reminder a cartridge change
// during a job gives and the warning of closing during a job; then the
// setup run the installation starts, whose change ends in its own dialog;
// and the boxes it shows when it starts on a registry it cannot write, or
// cannot read.
#include <vector>

#include "formats/job_notification.h"
#include "platform/base/machine.h"
#include "platform/ipc/process.h"
#include "platform/framework/propsheet.h"
#include "platform/framework/script.h"
#include "platform/framework/ui.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "statuswindow/job_dialogs.h"
#include "statuswindow/pages.h"
#include "statuswindow/program.h"
#include "statuswindow/state.h"
#include "tools/gallery/roads.h"
#include "tools/install/install.h"
#include "tools/machineroot/registryfault.h"

namespace gallery {

namespace {

constexpr const char* kProgram = "statuswindow";
constexpr const char* kPrinter = "Torvane K3820";
constexpr const char* kSecondPrinter = "Torvane K3820 (Copy 2)";
constexpr int kCloseAnyway = 1036;

// A document being spooled on the printer as the driver spools it.
struct SpooledJob {
    HANDLE printer = 0;
    DWORD id = 0;
    SpooledJob() {
        if (!OpenPrinterA(kPrinter, &printer, nullptr)) return;
        std::string name = "Gallery page", type = "QEMF", data = "QEMF";
        DOC_INFO_1A doc{name.data(), nullptr, type.data()};
        id = StartDocPrinterA(printer, 1, reinterpret_cast<BYTE*>(&doc));
        DWORD written = 0;
        WritePrinter(printer, data.data(), DWORD(data.size()), &written);
    }
    ~SpooledJob() {
        if (!printer) return;
        AbortPrinter(printer);
        ClosePrinter(printer);
    }
};

// The spooler-side components tell the status window a job opened.
void notifyOpenJob(DWORD jobId) {
    sw::JobNotification n = sw::makeJobNotification(u"Torvane K3820", jobId, u"USB001");
    uint8_t bytes[sizeof(sw::JobNotification)];
    sw::encodeJobNotification(n, bytes);
    COPYDATASTRUCT cds{sw::SM_OPENJOB, DWORD(sizeof bytes), bytes};
    SendMessageA(sw::g().frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

void onSheet(Camera& camera, SimulatedMachine& machine, HWND sheet) {
    camera.shootSheet(sheet, kProgram, {2000, 2003, 2001, 2002});
    HWND cartridges = sw::g().cartridgePage;
    SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
    framework::ui::click(GetDlgItem(cartridges, sw::ID_INSTALL));
    framework::ui::click(GetDlgItem(cartridges, sw::ID_ALIGN));
    HWND status = sw::g().statusPage;
    sw::runMoveDuplexDialog(status, sw::SM_FLIPDUPLEXSHORT);
    sw::runMoveDuplexDialog(status, sw::SM_FLIPDUPLEXSHORT2);
    sw::runDryTimeDialog(status, 30);
    // A job prints: a cartridge change now ends in the reminder to align
    // later, and OK asks before it closes the program (Close Anyway).
    SpooledJob job;
    notifyOpenJob(job.id);
    // A second in the sheet: the job timer runs.
    machine.letTimePass(1000);
    framework::ui::click(GetDlgItem(cartridges, sw::ID_INSTALL));
    framework::script().onDialog(250, [&camera](framework::Modal& m) {
        camera.shootDialog(m.window, kProgram, 250);
        framework::ui::click(GetDlgItem(m.window, kCloseAnyway));
    });
    framework::ui::click(GetDlgItem(sheet, IDOK));
}

// A second printer of the driver, on the first one's port and processor.
bool addSecondPrinter() {
    HANDLE h = 0;
    if (!OpenPrinterA(kPrinter, &h, nullptr)) return false;
    DWORD size = 0;
    GetPrinterA(h, 2, nullptr, 0, &size);
    std::vector<BYTE> info(size ? size : 1);
    bool ok = size && GetPrinterA(h, 2, info.data(), size, &size);
    ClosePrinter(h);
    if (!ok) return false;
    auto* first = reinterpret_cast<PRINTER_INFO_2A*>(info.data());
    PRINTER_INFO_2A second{};
    std::string name = kSecondPrinter;
    second.pPrinterName = name.data();
    second.pPortName = first->pPortName;
    second.pDriverName = first->pDriverName;
    second.pPrintProcessor = first->pPrintProcessor;
    second.pDatatype = first->pDatatype;
    second.Priority = 1;
    HANDLE added = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&second));
    if (!added) return false;
    ClosePrinter(added);
    return true;
}

void deletePrinter(const char* name) {
    HANDLE h = 0;
    PRINTER_DEFAULTSA access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(name, &h, &access)) return;
    DeletePrinter(h);
    ClosePrinter(h);
}

// The window started on a registry it cannot write (it runs on what it
// reads), then on one it cannot read (it finds no printer); each tells it
// in its box, and its sheet is then closed. The registry is put back after
// each. A registry that cannot be read does not name the port host, so the
// window starts one: the gallery's own host serves on, and the start is
// played.
void registryFaults(Camera& camera) {
    ipc::registerProgram("Portshare.exe", [](const ipc::ProgramStart&) { return DWORD(0); });
    for (bool junk : {false, true}) {
        DamagedRegistry damaged(machine::root(), junk);
        framework::script().reset();
        camera.watchMessageBoxes(kProgram);
        framework::script().onDialogCaption("Control Program - ", [](framework::Modal&) {});
        sw::StatusWindowMain("", 1);
    }
    ipc::unregisterProgram("Portshare.exe");
    framework::script().reset();
}

}  // namespace

void runStatusWindow(Camera& camera, SimulatedMachine& machine) {
    framework::script().reset();
    camera.watchMessageBoxes(kProgram);
    // Started before the restart the installation asks for: its box.
    sw::StatusWindowMain("", 1);
    install::restartDone();
    // With two printers of the driver it asks which one (the first).
    bool two = addSecondPrinter();
    if (!two) camera.shots().push_back({kProgram, {"a second printer cannot be added"}});
    install::restartDone();  // the new printer's set-up asks for the restart again
    camera.watchDialogs(kProgram, {105, 102, 103, 221, 2004, 2004, 2005, 272});
    bool shown = false;
    framework::script().onDialogCaption("Control Program - ", [&](framework::Modal& m) {
        shown = true;
        onSheet(camera, machine, m.window);
    });
    sw::StatusWindowMain("", 1);
    if (!shown) camera.shots().push_back({kProgram, {"the status window's sheet does not open"}});
    if (two) deletePrinter(kSecondPrinter);
    // The installation's own run: a change of the cartridges it finds.
    framework::script().reset();
    camera.watchMessageBoxes(kProgram);
    camera.watchDialogs(kProgram, {270});
    framework::script().onDialogCaption("Control Program - ", [](framework::Modal&) {
        framework::ui::click(GetDlgItem(sw::g().cartridgePage, sw::ID_INSTALL));
    });
    sw::StatusWindowMain("SETUP", 1);
    registryFaults(camera);
}

}  // namespace gallery
