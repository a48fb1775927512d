// A machine with the driver installed through the spooler: the driver's
// files in the driver directory, AddPrinterDriver (which copies them into
// the "2" folder) and printers added with AddPrinter, which runs KT38UI's
// printer initialisation.
#pragma once

#include <string>
#include <vector>

#include "driverui/exports.h"
#include "driverui/printer_events.h"
#include "platform/base/lasterror.h"
#include "platform/base/module.h"
#include "platform/spooler/spooler.h"
#include "tests/driverui/fixture.h"

// KT38UI's exports, taken from the copy in the driver directory's "2"
// folder: the one library the spooler and the graphics system load.
struct UiExports {
    PFN_DrvConvertDevMode convertDevMode = nullptr;
    PFN_DrvDeviceCapabilities deviceCapabilities = nullptr;
    PFN_DrvDocumentProperties documentProperties = nullptr;
    PFN_DrvAdvancedDocumentProperties advancedDocumentProperties = nullptr;
    LONG (*devQueryPrintEx)(void*) = nullptr;
    int (*documentEvent)(HANDLE, HDC, int, ULONG, PVOID, ULONG, PVOID) = nullptr;
    BOOL (*printerEvent)(LPWSTR, INT, DWORD, LPARAM) = nullptr;
    BOOL (*upgradePrinter)(DWORD, BYTE*) = nullptr;
};

class SpoolerTest : public DriverUiTest {
protected:
    HMODULE ui_ = 0;
    UiExports ui;
    void SetUp() override;
    void TearDown() override;
    // Adds a printer of the driver; the handle is opened with all access.
    HANDLE addPrinter(const std::u16string& name, const std::u16string& processor = u"WinPrint",
                      const std::u16string& datatype = u"RAW", DWORD attributes = 4, DEVMODEW* devmode = nullptr);
    // Printer data read through the ANSI or the UTF-16 call.
    std::vector<uint8_t> dataA(HANDLE printer, const char* name, DWORD* type = nullptr);
    std::vector<uint8_t> dataW(HANDLE printer, const char16_t* name, DWORD* type = nullptr);
    std::string debugText();
    std::string debugFile_;
    std::vector<HANDLE> open_;
};

// A registry value under HKEY_LOCAL_MACHINE as bytes (empty when missing).
std::vector<uint8_t> hklmValue(const std::string& key, const std::string& name, DWORD* type = nullptr);
bool hklmKeyExists(const std::string& key);
void setHklmDword(const std::string& key, const std::string& name, DWORD value);
