// Messages of the port-sharing library: alerts posted to registered
// windows, and the messages sent to the port host's window.
#pragma once
#include "platform/base/wintypes.h"

constexpr UINT WM_PORT_ALERT = 0x0400 + 101;        // wParam 0x1000 + AlertID, lParam the value
constexpr UINT WM_HOST_START_MONITOR = 0x0400 + 1;  // sent by RegisterForAlert
constexpr UINT WM_HOST_ERROR = 0x0400 + 3;          // sent by SendError, posted by PostError

constexpr DWORD ALERT_BASE = 0x1000;
// ALERT_USER_OPERATION: the AlertID is the device's operation code (7 is
// delivered as 6) and lParam the byte after it.
constexpr DWORD ALERT_SET_TIME = 7;
constexpr DWORD ALERT_MENU_POPULATION = 8;
constexpr DWORD ALERT_PORT_STATUS = 0x10;  // lParam 0 on-line, 1 off-line

// Alert packet types (byte 8 of a class 'B' packet).
constexpr BYTE ALERTTYPE_USER_OPERATION = 1;
constexpr BYTE ALERTTYPE_DOT_COUNT = 2;
constexpr BYTE ALERTTYPE_COVER_OPEN = 4;
constexpr BYTE ALERTTYPE_FAX_MEMORY_FULL = 5;
constexpr BYTE ALERTTYPE_SET_TIME = 6;
constexpr BYTE ALERTTYPE_MENU_POPULATION = 7;
