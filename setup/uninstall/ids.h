// Resource ids of the uninstaller.
#pragma once

namespace tvnuninstall {

constexpr int IDD_UNINSTALL = 102;
constexpr int IDC_PROGRESS = 1000;
constexpr int IDC_STATUS = 1003;
constexpr int IDC_UNINSTALL = 1004;
constexpr int IDC_REBOOT_NOTE = 1012;
constexpr int IDC_PICTURE = 131;
constexpr int IDI_MAIN = 128;

constexpr unsigned IDS_UNINSTALL_KEY = 1;
constexpr unsigned IDS_NOT_COMPLETED = 2;

// Registers the dialog template, the string table and the pictures (the program's own module).
void registerResources();

}  // namespace tvnuninstall
