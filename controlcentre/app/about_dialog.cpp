/*
 * Builds the About dialog's two text lines once, at construction: the program's FileVersion read
 * from its own version resource, and the firmware version reported by the services object. Each
 * line is formatted through a loaded string resource and stays empty when no value is available.
 * DoDataExchange binds the OK button and the title label as controls and the two strings as text
 * fields, so the framework shows them when data exchange runs. OnInitDialog then applies the
 * background and button bitmaps and the title's font.
 */
#include "controlcentre/app/about_dialog.h"

#include <vector>

#include "controlcentre/app/resources.h"
#include "controlcentre/app/settings_resources.h"
#include "controlcentre/services/mfpservices.h"
#include "platform/framework/resources.h"
#include "platform/framework/shell.h"

namespace {

// The FileVersion of the program's own version resource ("" without one).
std::string ownFileVersion() {
    char path[512] = {};
    // Module handle 0 names the running executable, so the version read below is this program's
    // own.
    GetModuleFileNameA(0, path, sizeof path);
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return "";
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoA(path, handle, size, block.data())) return "";
    LPVOID value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\FileVersion", &value, &length) || !value ||
        length == 0)
        return "";
    // The value's length counts its terminating zero when it has one.
    const char* text = static_cast<const char*>(value);
    std::string s(text, length);
    // Cuts at the first zero, so a length of 6 for "1.2.3" plus its terminator gives "1.2.3",
    // while a value without a terminator is kept whole.
    s.resize(s.find('\0') == std::string::npos ? s.size() : s.find('\0'));
    return s;
}

}  // namespace

CAboutDlg::CAboutDlg(framework::CWnd* parent) : CSkinDialog(ccapp::IDD_ABOUT, parent) {
    ccapp::registerSettingsResources();
    std::string version = ownFileVersion();
    // With no version resource, versionText stays empty and its field shows nothing.
    if (!version.empty()) versionText = framework::format(framework::loadString(module, ccapp::IDS_VERSION).c_str(), version.c_str());
    float device = 0;
    theServices.CheckFirmwareVersion(&device, nullptr);
    // The firmware line is filled only for a positive version, so the initial 0 means none was
    // reported.
    if (device > 0) firmwareText = framework::format(framework::loadString(module, ccapp::IDS_FIRMWARE).c_str(), device);
}

void CAboutDlg::DoDataExchange(framework::CDataExchange* dx) {
    framework::DDX_Control(dx, IDOK, okButton);
    framework::DDX_Control(dx, 2299, title);
    framework::DDX_Text(dx, 2298, firmwareText);
    framework::DDX_Text(dx, 2297, versionText);
}

BOOL CAboutDlg::OnInitDialog() {
    BOOL r = CSkinDialog::OnInitDialog();
    SetBackgroundBitmap(ccapp::IDB_FRAME_BACKGROUND, true);
    okButton.SetBitmaps(ccapp::IDB_BUTTON_NORMAL, ccapp::IDB_BUTTON_PRESSED, ccapp::IDB_BUTTON_FOCUSED, 0);
    title.SetFontName("Arial").SetBold(true).SetItalic(true).SetFontSize(18).SetTextColor(RGB(100, 101, 111));
    return r;
}
