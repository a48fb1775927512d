// The uninstaller: the box it shows when started without its key, its
// dialog before and after a run of a two-item script, and the warning of
// a run closed before it was done.
#include <filesystem>

#include "platform/base/machine.h"
#include "platform/framework/script.h"
#include "platform/framework/ui.h"
#include "platform/registry/registry.h"
#include "setup/uninstall/ids.h"
#include "setup/uninstall/uninstall.h"
#include "tools/gallery/roads.h"

namespace gallery {

namespace {

constexpr const char* kProgram = "uninstall";
const std::string kList = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

void setValue(const std::string& key, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY k = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, (kList + key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(k, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(k);
}
void setText(const std::string& key, const char* name, const std::string& value) {
    setValue(key, name, REG_SZ, value.c_str(), DWORD(value.size() + 1));
}

// A script of two folders to remove.
void writeScript(const std::string& key) {
    DWORD count = 2;
    setValue(key, "ItemCount", REG_DWORD, &count, sizeof count);
    for (int i = 1; i <= 2; ++i) {
        std::string n = std::to_string(i), folder = "C:\\Program Files\\Torvane\\Old" + n;
        setText(key, ("Action" + n).c_str(), "Remove");
        setText(key, ("Data" + n).c_str(), folder);
        setText(key, ("Name" + n).c_str(), "Old files " + n);
        if (auto p = machine::hostPath(folder)) std::filesystem::create_directories(*p);
    }
}

}  // namespace

void runUninstaller(Camera& camera, SimulatedMachine&) {
    framework::script().reset();
    camera.watchMessageBoxes(kProgram);
    tvnuninstall::runUninstaller("");
    const std::string key = "Torvane K3820 Old Files";
    writeScript(key);
    // Closed before its run: the dialog as it opens, then the warning.
    framework::script().onDialog(tvnuninstall::IDD_UNINSTALL, [&camera](framework::Modal& m) {
        camera.shootDialog(m.window, kProgram, tvnuninstall::IDD_UNINSTALL);
        framework::ui::click(GetDlgItem(m.window, IDCANCEL));
    });
    tvnuninstall::runUninstaller(key);
    // Run to its end.
    framework::script().onDialog(tvnuninstall::IDD_UNINSTALL, [&camera](framework::Modal& m) {
        framework::ui::click(GetDlgItem(m.window, tvnuninstall::IDC_UNINSTALL));
        camera.shoot(m.window, kProgram, std::to_string(tvnuninstall::IDD_UNINSTALL), "after the run");
        framework::ui::click(GetDlgItem(m.window, IDCANCEL));
    });
    tvnuninstall::runUninstaller(key);
    framework::script().reset();
}

}  // namespace gallery
