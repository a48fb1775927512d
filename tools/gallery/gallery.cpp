/*
 * Runs each selected program of the suite on one simulated machine, noting which dialog templates
 * each one registers, then draws from its template every such dialog its road did not show. A
 * Program pairs a name with an optional registration and a road; drawGallery compares
 * registeredKeys() before and after each program to find its templates, and drawTemplates asks
 * Camera::drawn to skip those already shot. The machine lives only while the roads run.
 */
#include "tools/gallery/gallery.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "controlcentre/app/page_resources.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/settings_resources.h"
#include "platform/base/machine.h"
#include "platform/framework/dialog.h"
#include "platform/framework/msgbox.h"
#include "platform/framework/picture.h"
#include "platform/framework/script.h"
#include "platform/framework/ui.h"
#include "romflash/dialog_ids.h"
#include "setup/uninstall/ids.h"
#include "setup/uninstall/picture.h"
#include "tools/gallery/camera.h"
#include "tools/gallery/machine.h"
#include "tools/gallery/roads.h"

namespace gallery {

namespace {

// A program of the suite: its resources registered as it registers them
// (KT38UI registers its own when the spooler loads it) and its road.
struct Program {
    const char* name;
    // Empty for programs whose templates are registered while they run.
    std::function<void()> registerResources;
    void (*run)(Camera&, SimulatedMachine&);
};

using TemplateKey = std::pair<HINSTANCE, int>;

// Keys pair module and template id, so one id in two modules counts as two templates.
std::set<TemplateKey> registeredKeys() {
    std::set<TemplateKey> out;
    for (const framework::RegisteredDialog& d : framework::registeredDialogs()) out.insert({d.module, d.id});
    return out;
}

void drawTemplate(Camera& camera, const framework::RegisteredDialog& d, const std::string& program) {
    framework::DialogTemplate t = d.dialog;
    // Child and control styles are swapped for popup and caption, so a page template stands alone
    // as a top-level window at the origin with a title bar.
    t.style = (t.style & ~(WS_CHILD | DS_CONTROL)) | WS_POPUP | WS_CAPTION;
    t.x = t.y = 0;
    // No dialog procedure is given, so the window shows only what the template itself makes.
    HWND h = CreateDialogIndirectParamA(d.module, &t, 0, nullptr, 0);
    if (!h) {
        // A template that cannot be made still gets a shot, named by program and id, whose finding
        // says so; no file is written for it.
        camera.shots().push_back({program + "-" + std::to_string(d.id), {"the dialog cannot be made"}});
        return;
    }
    ShowWindow(h, SW_SHOW);
    camera.shootDialog(h, program, d.id);
    // shootDialog appended this shot last, so back() is it.
    camera.shots().back().fromTemplate = true;
    DestroyWindow(h);
}

// The templates no program showed on its road, each drawn once as its
// template makes it.
void drawTemplates(Camera& camera, const std::map<TemplateKey, std::string>& owners) {
    for (const framework::RegisteredDialog& d : framework::registeredDialogs()) {
        auto owner = owners.find({d.module, d.id});
        // Templates with no owner are skipped, as are those their program already drew.
        if (owner != owners.end() && !camera.drawn(owner->second, d.id)) drawTemplate(camera, d, owner->second);
    }
}

const std::vector<Program>& programs() {
    // This order is the order the programs run in and the one galleryPrograms lists.
    static const std::vector<Program> all = {
        {"statuswindow", nullptr, runStatusWindow},
        {"kt38ui", nullptr, runDriverSheets},
        {"controlcentre",
         [] {
             ccapp::registerResources();
             ccapp::registerPageResources();
             ccapp::registerSettingsResources();
         },
         runControlCentre},
        {"romflash", [] { romflash::registerUpgradeDialog(); }, runRomflash},
        {"uninstall",
         [] {
             tvnuninstall::registerResources();
             tvnuninstall::registerPictures();
         },
         runUninstaller},
    };
    return all;
}

}  // namespace

std::vector<std::string> galleryPrograms() {
    std::vector<std::string> names;
    for (const Program& p : programs()) names.push_back(p.name);
    return names;
}

std::vector<Shot> drawGallery(const std::string& folder, const std::vector<std::string>& only) {
    std::filesystem::create_directories(folder);
    InitCommonControls();
    Camera camera(folder);
    // Which program registered each template: the ones a program made
    // while it ran are its own.
    std::map<TemplateKey, std::string> owners;
    {
        // The braces end the machine's life before any template is drawn.
        SimulatedMachine machine;
        // A set-up fault becomes a shot named "machine", but the roads still run.
        if (!machine.fault().empty()) camera.shots().push_back({"machine", {"set-up failed: " + machine.fault()}});
        for (const Program& p : programs()) {
            // A non-empty list runs only the programs it names; a name matching no program selects
            // nothing.
            if (!only.empty() && std::find(only.begin(), only.end(), p.name) == only.end()) continue;
            std::set<TemplateKey> before = registeredKeys();
            if (p.registerResources) p.registerResources();
            if (p.run) p.run(camera, machine);
            // A template counts as this program's only if it appeared during its registration and
            // road; one registered earlier keeps its first owner.
            for (const TemplateKey& k : registeredKeys())
                if (!before.count(k)) owners[k] = p.name;
        }
    }
    drawTemplates(camera, owners);
    return camera.shots();
}

}  // namespace gallery
