// The pictures of the property sheets: the resource library's bitmaps as
// bitmap objects, the picture fields that show one, the first page's
// picture and the web dialog's owner-drawn button.
#pragma once

#include "platform/framework/owner_draw.h"

// Registers every bitmap of the resource library with its module, so the
// framework loads them by id (once per module).
void registerSheetBitmaps(HMODULE library);

// The resource library's bitmap id as a bitmap object, loaded once; 0 when missing.
HANDLE loadSheetBitmap(UINT id);

// A picture field keeps one bitmap and draws it at its own size from its
// top-left corner over its default look, as a bitmap static control does.
// It answers these two messages (wParam IMAGE_BITMAP): set, with the bitmap
// in lParam, answering the previous one; get, answering the current one.
constexpr UINT kPictureSetImage = 0x0172;
constexpr UINT kPictureGetImage = 0x0173;
void makePictureField(HWND field);
// The field shows bitmap id (0: none).
void showPicture(HWND field, UINT bitmapId);

// WM_PAINT of the first page: its picture 166 at (55, 153), 280 x 160.
void paintPaperPage(HWND page);
// WM_DRAWITEM of the web button: bitmap 167 while pressed, 168 otherwise,
// over the whole button.
void drawWebButton(const DRAWITEMSTRUCT* item);
