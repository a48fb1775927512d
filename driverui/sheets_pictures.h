// The pictures of the property sheets: the resource library's bitmaps as
// bitmap objects, shown in the picture fields, on the first page and on
// the web dialog's owner-drawn button.
#pragma once

#include "platform/framework/owner_draw.h"

// Registers every bitmap of the resource library with its module, so the
// framework loads them by id (once per module).
void registerSheetBitmaps(HMODULE library);

// The resource library's bitmap id as a bitmap object, loaded once; 0 when missing.
HANDLE loadSheetBitmap(UINT id);

// A picture field is a bitmap static (SS_BITMAP); it shows bitmap id (0:
// none). The sheets keep their bitmaps: the field only shows them.
void showPicture(HWND field, UINT bitmapId);

// WM_PAINT of the first page: its picture 166 at (55, 153), 280 x 160.
void paintPaperPage(HWND page);
// WM_DRAWITEM of the web button: bitmap 167 while pressed, 168 otherwise,
// over the whole button.
void drawWebButton(const DRAWITEMSTRUCT* item);
