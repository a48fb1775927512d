#include "tools/gallery/gallery.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "controlcentre/app/page_resources.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/settings_resources.h"
#include "driverui/sheet_ids.h"
#include "driverui/library.h"
#include "driverui/sheets_pictures.h"
#include "platform/base/machine.h"
#include "platform/framework/dialog.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/picture.h"
#include "platform/framework/script.h"
#include "platform/framework/ui.h"
#include "romflash/dialog_ids.h"
#include "setup/uninstall/ids.h"
#include "setup/uninstall/picture.h"
#include "statuswindow/pictures.h"
#include "statuswindow/resources.h"
#include "tools/gallery/inspect.h"

namespace gallery {

namespace {

// The resources of one program, registered as the program registers them.
struct Program {
    const char* name;
    std::function<void()> registerResources;
};

// KT38UI finds its resource library beside itself, in the driver folder's
// "2" folder: the built library is put there, as installing the driver does.
void installResourceLibrary() {
    const char* env = std::getenv("K3820_MODULE_PATH");
    std::string first = env ? std::string(env).substr(0, std::string(env).find(':')) : "";
    auto to = machine::hostPath(machine::driverDirectory() + "\\2\\KT38STRN.DLL");
    if (first.empty() || !to) return;
    std::error_code ec;
    std::filesystem::create_directories(to->parent_path(), ec);
    std::filesystem::copy_file(std::filesystem::path(first) / "KT38STRN.so", *to,
                               std::filesystem::copy_options::overwrite_existing, ec);
}

std::string slug(const std::string& text) {
    std::string out;
    for (char c : text) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (keep) out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        else if (!out.empty() && out.back() != '-') out += '-';
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out.substr(0, 40);
}

Shot shoot(HWND window, const std::string& folder, const std::string& file, const InspectOptions& options) {
    Shot s{file, {}};
    framework::drawWindow(window).writePng((std::filesystem::path(folder) / file).string());
    s.findings = inspect(window, options);
    return s;
}

// A template drawn as it stands: a page as a window of its own with its
// title as caption, every control as the template makes it.
Shot templateShot(const framework::RegisteredDialog& d, const std::string& program, const std::string& folder) {
    framework::DialogTemplate t = d.dialog;
    t.style = (t.style & ~(WS_CHILD | DS_CONTROL)) | WS_POPUP | WS_CAPTION;
    t.x = t.y = 0;
    std::string file = program + "-" + std::to_string(d.id) + (t.caption.empty() ? "" : "-" + slug(t.caption)) + ".png";
    HWND h = CreateDialogIndirectParamA(d.module, &t, 0, nullptr, 0);
    if (!h) return {file, {"the dialog cannot be made"}};
    ShowWindow(h, SW_SHOW);
    Shot s = shoot(h, folder, file, {});
    DestroyWindow(h);
    return s;
}

// The programs' dialog templates, each drawn once.
void drawTemplates(const std::string& folder, std::vector<Shot>& shots) {
    const Program programs[] = {
        {"statuswindow", [] {
             sw::registerStrings();
             sw::registerPictures();
             sw::registerDialogs();
         }},
        {"controlcentre", [] {
             ccapp::registerResources();
             ccapp::registerPageResources();
             ccapp::registerSettingsResources();
         }},
        {"kt38ui", [] {
             installResourceLibrary();
             registerSheetTemplates();
             registerSheetBitmaps(resourceLibrary());
         }},
        {"romflash", [] { romflash::registerUpgradeDialog(); }},
        {"uninstall", [] {
             tvnuninstall::registerResources();
             tvnuninstall::registerPictures();
         }},
    };
    std::set<std::pair<HINSTANCE, int>> drawn;
    for (const Program& p : programs) {
        p.registerResources();
        for (const framework::RegisteredDialog& d : framework::registeredDialogs()) {
            if (!drawn.insert({d.module, d.id}).second) continue;
            shots.push_back(templateShot(d, p.name, folder));
        }
    }
}

}  // namespace

std::vector<Shot> drawGallery(const std::string& folder) {
    std::filesystem::create_directories(folder);
    InitCommonControls();
    std::vector<Shot> shots;
    drawTemplates(folder, shots);
    return shots;
}

}  // namespace gallery
