// Exports of Usbname, the library that finds a USB device by the text of
// its IEEE 1284 device ID. Portshare loads it by name ("Usbname.dll").
#pragma once
#include "platform/base/wintypes.h"
#include "platform/devices/setupapi.h"

#define USBNAME_EXPORT extern "C" __attribute__((visibility("default")))

// Portshare loads it at each USB look-up and frees it after; the calls
// keep no state between them and may come from any thread.

// Looks through the present devices of the interface class guid for one
// whose device ID (asked with the device control code) holds the text,
// case and all. Found: copies its device path, zero-terminated, into path
// (which holds 1024 bytes) and answers 1. Answers 0, path untouched, when
// no device matches, the device list cannot be had or a path would not fit.
USBNAME_EXPORT int GetUSBPortName(const char* text, char* path, const GUID* guid, DWORD code);
// The digit n of the spooler port "USB00n" of the printer's USB printer
// instance in use (the printer's name with "_" for blanks names it under
// the platform's USB printer instances); 0 when none is found.
USBNAME_EXPORT int GetUSBPortNumber2k(const char* printer);
// The library entry: takes the debug log setting; answers TRUE.
USBNAME_EXPORT BOOL DllMain(HMODULE module, DWORD reason, void* reserved);
