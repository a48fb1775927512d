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

// Every export may be called from any thread of any process of the
// machine; the tables they share live in the machine's shared sections.
// When those cannot be mapped, each answers as it does without a port
// host (PORT_NOHOST, or 0 for those that answer counts and flags).

// Port ownership.

// Grants the printer's port to the owner window (0: the host's window):
// answers the port handle 1 to 5, or PORT_NOHOST (no live port host),
// PORT_NOSLOT (no entry free, or a name of 256 bytes or more), PORT_BUSY
// (held by a live holder), PORT_OFFLINE (the USB device is not connected
// or was never found) or PORT_MONITORED (the printer's monitor watches
// another port). Clients take it around each transaction
// and release it at once; a holder that died is taken over.
PORTSHARE_EXPORT DWORD RequestCommPriority(HWND owner, const char* printer, DWORD ignored);
// Frees the grant of the handle and resumes a monitor it paused. Answers 1
// (also when nothing was held, or when the grant belongs to a live holder
// of another process, which keeps it); 0 without a port host or for a
// handle outside 1 to 5.
PORTSHARE_EXPORT DWORD ReleaseCommPriority(HWND window, DWORD handle);
// Claims the port for a run of print jobs (the status window holds it for
// its whole run): a claim while one is held only counts one more and
// answers the same handle. Flags bit 0 first asks the device whether it is
// busy. Answers the handle, PORT_BUSY (device busy, or the port lock
// refused: the grant is given back) or a failure of RequestCommPriority.
PORTSHARE_EXPORT DWORD RequestPrinter(HWND window, const char* printer, DWORD flags);
// Ends one RequestPrinter claim; the last one releases the grant and the
// port lock and resumes the monitor. Answers 1, or 0 for a handle outside
// 1 to 5 or when the release fails (no port host).
PORTSHARE_EXPORT DWORD ReleasePrinter(HWND window, DWORD handle);
// The handle of the printer's port entry, found or added (nothing is
// granted); 0 when no entry could be added; PORT_NOHOST.
PORTSHARE_EXPORT DWORD GetPrinterCID(const char* printer, DWORD ignored);
// The RequestPrinter nesting count while a claim is held, else PORT_BUSY or
// PORT_FREE; PORT_NOSLOT, PORT_NOHOST. Adds the printer's entry if needed.
PORTSHARE_EXPORT DWORD CheckCPortStatus(const char* printer);
// 1 while a client has the port for printing or an alert monitor runs, as
// the spooler side asks; else 0.
PORTSHARE_EXPORT DWORD CheckCommPriority();
// The control-command flag: 1 while a RequestCommPriority grant is held.
PORTSHARE_EXPORT DWORD CheckCtrlComm();
// 1 when any port is held, or is a parallel port with a monitor; else 0.
PORTSHARE_EXPORT DWORD GetPrintStatus(DWORD ignored);
// Always 0.
PORTSHARE_EXPORT DWORD CheckDeviceStatus(DWORD ignored1, DWORD ignored2);
// Enables (nonzero) or refuses (0) every port read and write; answers 0.
PORTSHARE_EXPORT DWORD ControlProc(DWORD enable);
// The library entry: no work, answers 1.
PORTSHARE_EXPORT BOOL DllMain(HMODULE module, DWORD reason, void* reserved);

// Transactions on a granted port. The caller holds the handle (from
// RequestCommPriority or RequestPrinter); a handle outside 1 to 5 or a
// negative length answers 0 and does nothing. A transaction goes through
// the host's threads while a monitor watches the port and directly
// otherwise; transactions of one monitor follow one another. Bytes beyond
// the buffer length given are dropped.

// Writes a command and reads its reply: mode MODE_SEND_ONLY (0x1001) reads
// none, MODE_RAW (1) the raw bytes until 2 s of silence, any other mode one
// packet (parts joined, marked "Q" at byte 3) within 1 s. Answers the reply
// bytes, 0 when none came or the command was not written whole, -1 when
// the host's writer did not take the command within 10 s.
PORTSHARE_EXPORT LONG SendCommand(DWORD handle, LONG mode, const BYTE* command, LONG length, BYTE* reply,
                                  LONG replyLength);
// Writes a scanner command (at most 4096 bytes) and reads exactly wanted
// bytes of unframed data, or what comes before 5 s of silence; the mode is
// not used. Answers the bytes read, 0 when the command was not written whole.
PORTSHARE_EXPORT LONG SendCommandScanner(DWORD handle, LONG mode, const BYTE* command, LONG length, BYTE* reply,
                                         LONG wanted);
// Writes print data or a command while marking printing as first; a reply
// is read (within 100 ms through the threads) only for a command packet
// (class "P") in mode 0. Answers the reply bytes, 0 when none was read.
PORTSHARE_EXPORT LONG SendCommandPrinter(DWORD handle, LONG mode, const BYTE* data, LONG length, BYTE* reply,
                                         LONG replyLength);
// One write on the port's write handle as this process left it open (it is
// neither opened nor closed): the bytes written, 0 when it is not open here.
PORTSHARE_EXPORT LONG SendDataBlock(DWORD handle, LONG mode, const BYTE* data, LONG length);
// One read: on the read handle this process left open (0 when there is
// none), or with a monitor what the host's reader brings within 10 s.
// Answers the bytes read.
PORTSHARE_EXPORT LONG ReadDataBlock(DWORD handle, LONG mode, BYTE* buffer, LONG length);

// Alerts.

// Adds the window to the printer's alert monitor, opening the monitor (and
// asking the host to start its reader and writer) when the printer has
// none; the window then receives WM_PORT_ALERT, at once ALERT_PORT_STATUS
// when this call opened the monitor. Answers the alert handle 1 to 5; 0 (no
// live port host, or ten windows already), PORT_NOSLOT, PORT_MONITORED
// (the printer is watched on another port) or 6 (all five monitors in use).
PORTSHARE_EXPORT DWORD RegisterForAlert(HWND window, const char* printer, DWORD flags);
// Removes the window from the monitor of the alert handle: 2 when other
// windows remain, 1 when the monitor closed (its threads end), 0 without a
// port host, for a handle outside 1 to 5 or a monitor not open.
PORTSHARE_EXPORT DWORD UnRegisterForAlert(HWND window, DWORD handle);

// The port host's entry points: only the port host (Portshare.exe) calls
// these, each from the thread named.

// Publishes the host's window ("hWndPortshare"), sets the platform class,
// clears every port entry and monitor, takes the debug log setting. Once,
// at the host's start; answers 0.
PORTSHARE_EXPORT DWORD StartPortshare(HWND host);
// Withdraws the host's window and clears the tables; at the host's exit;
// answers 0.
PORTSHARE_EXPORT DWORD EndPortshare(DWORD ignored);
// The reader and writer thread procedures of monitor 0, each run on a
// thread of its own when RegisterForAlert asks; they return 0 when the
// monitor closes.
PORTSHARE_EXPORT DWORD ReadProc(DWORD ignored);
PORTSHARE_EXPORT DWORD WriteProc(DWORD ignored);
// One pass over the open monitors: takes what the reader read while the
// port is free, posts its alerts and any change of the link state. Called
// again and again on the host's own thread; answers 0.
PORTSHARE_EXPORT DWORD GlobalMonitor();
// The host's WM_DEVICECHANGE event (its wParam): on an arrival the off-line
// ports are found again. Answers 1.
PORTSHARE_EXPORT DWORD HandlePlugin(DWORD event);
// Sends (answers the host's result) or posts (answers 0) WM_HOST_ERROR to
// the host's window.
PORTSHARE_EXPORT LRESULT SendError(DWORD ignored1, DWORD ignored2);
PORTSHARE_EXPORT DWORD PostError(DWORD ignored1, DWORD ignored2);

// Maps the shared sections of the machine named by K3820_ROOT now; for
// programs and tests that switch machines inside one process.
PORTSHARE_EXPORT void PortshareReattach();
