// The status window's routines shared between its files.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace sw {

// Start-up and frame.
int StatusWindowMain(const std::string& commandLine, int showCommand);
int InitSW(HWND page);
int ExitSW();
int FindPrinterNameAndPort();
int CheckDeviceBusy();
int ClaimPrinter(bool claim);
LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Brings the frame forward: top-most, then not top-most unless the
// always-on-top option is on; shown.
void bringForward(HWND w);
void setTopMost(HWND w, bool on);
bool isMinimized(HWND w);

// Cartridges.
int SetupCartInfo(HWND owner);
int CheckCartridges();

// Alerts.
int RegisterForAlerts(HWND page);
void UnregisterAlerts();
void OnPrinterAlert(UINT message);
std::string helpFile();
void closeHelp();

// Jobs.
LRESULT OnCopyDataGate(const void* copyData);
int EndJob();
int IsFilePort(const std::string& port);
std::string portDisplayText(const std::string& port);

// Pages.
void UpdateJobDisplay();
// Whether the spooler answers that the job the window follows is no longer
// in its printer's queue (false when the printer cannot be asked).
bool JobLeftQueue();
void ShowJobStatus(DWORD status);
void setStatusText(const std::string& text);
// Moves the frame (same size) to the position kept in the main key and shows it.
void moveToSavedPosition(HWND frame);
void updateCartridgeButtons();
// Answers whether the sheet may close now (OK or Cancel of the Status and Cartridge pages).
bool ConfirmClose(HWND page);

// Cartridge procedures.
int ChangeCartridges(HWND page);
int AlignCartridges(HWND page);
void MoveToCartCarrier(HWND page, WORD position);
void SendCartridgeCodes(HWND owner);
void SendInkReset(HWND owner);
void SendAlignment(HWND owner);
void OnCartridgeCommand(HWND page, int id);

}  // namespace sw
