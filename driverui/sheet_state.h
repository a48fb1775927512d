// The state of one settings session (a document-properties call or an
// open property sheet): the working record and what the pages need.
#pragma once

#include <string>

#include "formats/devmode.h"
#include "platform/base/wintypes.h"

struct SheetState {
    SheetState* self;          // first word: this record
    HANDLE printer;
    std::u16string driverName;
    DriverDevmode working;     // the printer's current record merged with the caller's
    BOOL permission;           // 0: every control disabled
    BOOL changed;              // set when a page was applied
    // The common UI's callback and its sheet, for the pages' results.
    LONG_PTR (*comPropSheet)(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2);
    HANDLE comSheet;
    // Set by restoring the defaults: the first two pages reload every
    // control from the working record when next shown.
    BOOL reloadPaper;
    BOOL reloadColor;
    SheetState* selfAgain;     // last word: this record
};

// Builds the state: the printer's current record merged with the caller's
// input devmode. Null when the printer's information cannot be had.
SheetState* FillUiData(HANDLE printer, const DEVMODEW* input);
void FreeUiData(SheetState* state);
// Whether a pointer is a live state (both self words in place).
bool SheetStateValid(const SheetState* state);
