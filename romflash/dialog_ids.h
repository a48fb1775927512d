// Dialog 101 "F/W Upgrade Utility" and its controls.
#pragma once

namespace romflash {

constexpr int IDD_UPGRADE = 101;
constexpr int IDC_UPGRADE_NOW = 1000;
constexpr int IDC_EXIT = 1001;
constexpr int IDC_READ_VERSION = 1002;
constexpr int IDC_MODEL = 1003;
constexpr int IDC_IMAGE_PATH = 1004;
constexpr int IDC_IMAGE_VERSION = 1005;
constexpr int IDC_DEVICE_VERSION = 1006;
constexpr int IDC_STATUS = 1008;
constexpr int IDC_PROGRESS = 1009;
constexpr int IDC_MODEL_LABEL = 1010;
constexpr int IDC_IMAGE_PATH_LABEL = 1011;
constexpr int IDC_IMAGE_VERSION_LABEL = 1012;
constexpr int IDC_DEVICE_VERSION_LABEL = 1013;

constexpr int kUnattendedTimer = 50;
constexpr const char* kToolTitle = "F/W Upgrade Utility for Torvane K3820";
constexpr const char* kToolVersion = "V0.92";
constexpr const char* kPrinterName = "Torvane K3820";

// Registers the dialog template with the program's module (again is harmless).
void registerUpgradeDialog();

}  // namespace romflash
