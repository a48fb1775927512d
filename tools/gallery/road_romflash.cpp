// The firmware tool run by a user: first with a damaged USB library in the
// system folder (its error box, under the tool's long title), then its
// dialog as it opens on the package's firmware description, and after
// "Read Version" found the device's older firmware (Upgrade Now enabled).
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/base/machine.h"
#include "platform/framework/script.h"
#include "platform/framework/ui.h"
#include "romflash/app.h"
#include "romflash/dialog_ids.h"
#include "romflash/libraries.h"
#include "tools/gallery/roads.h"

namespace gallery {

namespace {

constexpr const char* kProgram = "romflash";

void describeFirmware() {
    auto p = machine::hostPath("c:\\FWDESC.INI");
    if (!p) return;
    std::filesystem::create_directories(p->parent_path());
    std::ofstream(*p, std::ios::binary) << "[Download]\r\nModel=Torvane K3820\r\n\r\n[Torvane K3820]\r\n"
                                           "FW_File=c:\\fw\\k3820.bin\r\nFile_Ver=110\r\nLPT=1\r\n";
}

// A "qvusbopn.dll" in the system folder is found before the built one; one
// that is no library cannot be loaded.
std::optional<std::filesystem::path> damagedUsbLibrary() {
    auto dir = machine::hostPath(machine::systemDirectory());
    if (!dir) return std::nullopt;
    std::filesystem::create_directories(*dir);
    std::filesystem::path file = *dir / romflash::kUsbLibrary;
    std::ofstream(file, std::ios::binary) << "not a library";
    return file;
}

}  // namespace

void runRomflash(Camera& camera, SimulatedMachine& machine) {
    framework::script().reset();
    machine.device().setFirmwareVersion(105);
    describeFirmware();
    camera.watchMessageBoxes(kProgram);
    if (auto damaged = damagedUsbLibrary()) {
        romflash::runRomflash("");
        std::filesystem::remove(*damaged);
    }
    bool opened = false;
    framework::script().onDialog(romflash::IDD_UPGRADE, [&camera, &opened](framework::Modal& m) {
        opened = true;
        camera.shootDialog(m.window, kProgram, romflash::IDD_UPGRADE);
        framework::ui::click(GetDlgItem(m.window, romflash::IDC_READ_VERSION));
        camera.shoot(m.window, kProgram, std::to_string(romflash::IDD_UPGRADE), "version read");
        framework::ui::click(GetDlgItem(m.window, romflash::IDC_EXIT));
    });
    romflash::runRomflash("");
    if (!opened) camera.shots().push_back({kProgram, {"the firmware tool's dialog does not open"}});
    framework::script().reset();
}

}  // namespace gallery
