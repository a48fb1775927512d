// The property sheets' entry points inside the library.
#pragma once

#include "driverui/exports.h"
#include "formats/devmode.h"
#include <cstdint>

#include "platform/base/wintypes.h"

struct PROPSHEETUI_INFO;

LONG StoreDocumentProperties(DOCUMENTPROPERTYHEADER* header);

// Runs the common property-sheet UI ("compstui.dll", loaded for the call);
// -1 when the library or its entry is missing.
LONG runCommonPropertySheet(HWND owner, LONG (*proc)(PROPSHEETUI_INFO*, LPARAM), LPARAM param, DWORD* result);
// The document sheet for a document-properties call with DM_PROMPT.
LONG runDocumentSheet(HWND owner, DOCUMENTPROPERTYHEADER* header);

// The custom-size dialog over the working record; IDOK when it stored a size.
intptr_t runCustomSizeDialog(HWND owner, DriverDevmode* dm);
