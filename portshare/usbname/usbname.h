// Exports of Usbname, the library that finds a USB device by the text of
// its IEEE 1284 device ID. Portshare loads it by name ("Usbname.dll").
#pragma once
#include "platform/base/wintypes.h"
#include "platform/devices/setupapi.h"

#define USBNAME_EXPORT extern "C" __attribute__((visibility("default")))

// Looks through the present devices of the interface class for one whose
// device ID (asked with the device control code) holds the text; copies
// its device path into path (1024 bytes) and answers 1, else 0.
USBNAME_EXPORT int GetUSBPortName(const char* text, char* path, const GUID* guid, DWORD code);
// The digit n of the spooler port "USB00n" of the printer's USB printer
// instance in use, 0 when none.
USBNAME_EXPORT int GetUSBPortNumber2k(const char* printer);
USBNAME_EXPORT BOOL DllMain(HMODULE module, DWORD reason, void* reserved);
