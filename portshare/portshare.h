// Exports of the port-sharing library Portshare. Clients name the printer
// ("Torvane K3820"); a port handle is 1 to 5, failures are 0x1000 or more
// (see tables.h for the result codes). The control centre links the
// library; other programs load "Portshare.dll" by name and bind these.
#pragma once
#include "formats/devicepacket.h"
#include "platform/base/wintypes.h"
#include "portshare/portalert.h"
#include "portshare/tables.h"

#define PORTSHARE_EXPORT extern "C" __attribute__((visibility("default")))

// Port ownership.
PORTSHARE_EXPORT DWORD RequestCommPriority(HWND owner, const char* printer, DWORD ignored);
PORTSHARE_EXPORT DWORD ReleaseCommPriority(HWND window, DWORD handle);
PORTSHARE_EXPORT DWORD RequestPrinter(HWND window, const char* printer, DWORD flags);
PORTSHARE_EXPORT DWORD ReleasePrinter(HWND window, DWORD handle);
PORTSHARE_EXPORT DWORD GetPrinterCID(const char* printer, DWORD ignored);
PORTSHARE_EXPORT DWORD CheckCPortStatus(const char* printer);
PORTSHARE_EXPORT DWORD CheckCommPriority();
PORTSHARE_EXPORT DWORD CheckCtrlComm();
PORTSHARE_EXPORT DWORD GetPrintStatus(DWORD ignored);
PORTSHARE_EXPORT DWORD CheckDeviceStatus(DWORD ignored1, DWORD ignored2);
PORTSHARE_EXPORT DWORD ControlProc(DWORD enable);
PORTSHARE_EXPORT BOOL DllMain(HMODULE module, DWORD reason, void* reserved);

// Transactions on a granted port.
PORTSHARE_EXPORT LONG SendCommand(DWORD handle, LONG mode, const BYTE* command, LONG length, BYTE* reply,
                                  LONG replyLength);
PORTSHARE_EXPORT LONG SendCommandScanner(DWORD handle, LONG mode, const BYTE* command, LONG length, BYTE* reply,
                                         LONG wanted);
PORTSHARE_EXPORT LONG SendCommandPrinter(DWORD handle, LONG mode, const BYTE* data, LONG length, BYTE* reply,
                                         LONG replyLength);
PORTSHARE_EXPORT LONG SendDataBlock(DWORD handle, LONG mode, const BYTE* data, LONG length);
PORTSHARE_EXPORT LONG ReadDataBlock(DWORD handle, LONG mode, BYTE* buffer, LONG length);

// Alerts.
PORTSHARE_EXPORT DWORD RegisterForAlert(HWND window, const char* printer, DWORD flags);
PORTSHARE_EXPORT DWORD UnRegisterForAlert(HWND window, DWORD handle);

// The port host's entry points.
PORTSHARE_EXPORT DWORD StartPortshare(HWND host);
PORTSHARE_EXPORT DWORD EndPortshare(DWORD ignored);
PORTSHARE_EXPORT DWORD ReadProc(DWORD ignored);
PORTSHARE_EXPORT DWORD WriteProc(DWORD ignored);
PORTSHARE_EXPORT DWORD GlobalMonitor();
PORTSHARE_EXPORT DWORD HandlePlugin(DWORD event);
PORTSHARE_EXPORT LRESULT SendError(DWORD ignored1, DWORD ignored2);
PORTSHARE_EXPORT DWORD PostError(DWORD ignored1, DWORD ignored2);

// Maps the shared sections of the machine named by K3820_ROOT now; for
// programs and tests that switch machines inside one process.
PORTSHARE_EXPORT void PortshareReattach();
