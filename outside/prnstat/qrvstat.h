// QRVSTAT.DLL, the package's printer-status library: cartridge data,
// printer-ready files and byte strings sent to the printer, and printer
// alerts posted to a window. Every call takes plain ANSI texts (printer
// and port name) and answers an integer, 0 for done unless stated.
//
// It reaches the printer through Portshare: it asks for the port for each
// exchange and gives it back, or, while a print claim holds the port (the
// status window holds one for its whole run), uses the claimed port.
// Alerts are found by asking the printer for its current alert once a
// second on a thread timer of the registering thread; a new alert n is
// posted to the window as WM_USER + 599 + n, its clearing as
// WM_USER + 622.
#pragma once

#include "platform/base/wintypes.h"

#define QRVSTAT_EXPORT extern "C" __attribute__((visibility("default")))

constexpr DWORD QRV_FAILED = 1;
constexpr DWORD QRV_PRINTING = 0xFFE5;
constexpr DWORD QRV_ABANDONED = 2;
constexpr UINT QRV_ALERT_BASE = 0x0400 + 599;  // + the printer's alert number (from 1)
constexpr UINT QRV_ERROR_CLEARED = 0x0400 + 622;

// Port types GetPortType answers.
constexpr WORD QRV_PORT_OTHER = 0;
constexpr WORD QRV_PORT_USB = 10;
constexpr WORD QRV_PORT_NETWORK = 12;
constexpr WORD QRV_PORT_PARALLEL = 14;

QRVSTAT_EXPORT DWORD GetDeviceInfo(const char* printer, const char* port, BYTE* buffer, DWORD size);
QRVSTAT_EXPORT DWORD GetCartridgeInfo(const char* printer, const char* port, BYTE* buffer);
QRVSTAT_EXPORT DWORD SetCartridgeInfo(const char* printer, const char* port, const BYTE* record, DWORD length);
QRVSTAT_EXPORT DWORD RegisterForAlerts(HWND window, const char* printer, const char* port, LONG* handle);
QRVSTAT_EXPORT DWORD UnRegisterAlerts(LONG handle);
QRVSTAT_EXPORT DWORD ReportExistingAlerts(const char* printer, const char* port);
QRVSTAT_EXPORT DWORD SetCancelMode(const char* printer, const char* port, DWORD mode);
QRVSTAT_EXPORT DWORD DownLoadFile(const char* printer, const char* port, const char* fileName, DWORD flags);
QRVSTAT_EXPORT DWORD DownLoadMemory(const char* printer, const char* port, const BYTE* bytes, DWORD length,
                                    DWORD direct);
QRVSTAT_EXPORT DWORD DownLoadMemory2(const char* printer, const char* port, const BYTE* packet, DWORD length,
                                     DWORD direct);
QRVSTAT_EXPORT DWORD GetPortType(const char* port);
