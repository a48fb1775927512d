// The scanner's transport: the port reserved through Portshare while the
// module is open, and each transaction carried by Portshare's
// SendCommandScanner (Windows 2000) or on the two pipes of the maker's USB
// driver (older systems), whose name the USB I/O library gives.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace scanio {

// Writes "TWAIN : " and the formatted text to the debugger output.
void twainDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The window that owns the port reservation (made at open, so the
// reservation is held by a live window and not taken over).
void setPortOwner(HWND owner);
HWND portOwner();

// 1 reserved, 0 not.
int ReservePort();
void ReleasePort();
bool portReserved();
// Sends a command and reads an answer of exactly answerLength bytes;
// answers the bytes read, 0 on failure.
LONG WriteReadData(const BYTE* command, LONG length, BYTE* answer, LONG answerLength);
int GetUsbPortName();
void SetUsbTimeout(bool write, DWORD ms);
// Forgets the pipe names and the once-per-process messages (a new machine in tests).
void resetTransport();

}  // namespace scanio
