// System colours and metrics of the simulated screen (the classic 3-D
// scheme at 96 dots per inch), and icons and cursors as module resources:
// LoadIcon / LoadCursor / LoadImage give a handle per (module, id), the
// same for the same resource, 0 for one never registered. Stock cursors
// and icons (module 0, ids 32512...) always exist.
#pragma once

#include <memory>
#include <vector>

#include "platform/framework/picture.h"

using COLORREF = DWORD;  // 0x00BBGGRR

constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DHILIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
COLORREF GetSysColor(int index);  // 0 for an unknown index

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
int GetSystemMetrics(int index);  // 0 for an unknown index

constexpr uintptr_t IDC_ARROW = 32512;
constexpr uintptr_t IDC_WAIT = 32514;
constexpr uintptr_t IDC_HAND = 32649;
constexpr uintptr_t IDI_APPLICATION = 32512;
constexpr uintptr_t IDI_HAND = 32513;
constexpr uintptr_t IDI_QUESTION = 32514;
constexpr uintptr_t IDI_EXCLAMATION = 32515;
constexpr uintptr_t IDI_ASTERISK = 32516;
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
HICON LoadIconA(HINSTANCE module, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE module, LPCSTR name);
HANDLE LoadImageA(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags);
BOOL DestroyIcon(HICON icon);
// Draws the icon's picture at (x, y), SM_CXICON x SM_CYICON pixels; an
// icon registered without one draws nothing. FALSE for a handle that is no
// loaded icon or cursor, or a DC that is none.
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);

namespace framework {
void registerIcon(HINSTANCE module, int id);
// The same with the icon's picture: a packed DIB (framework/resources.h
// makeDib), drawn opaque, kept scaled to SM_CXICON x SM_CYICON. Registering
// an icon again replaces its picture (none when the DIB cannot be read).
void registerIcon(HINSTANCE module, int id, const std::vector<BYTE>& packedDib);
// The picture of a loaded icon, SM_CXICON x SM_CYICON; null for one
// registered without.
std::shared_ptr<const Raster> iconPicture(HICON icon);
void registerCursor(HINSTANCE module, int id);
// The (module, id) of a loaded icon or cursor handle; false when unknown.
bool resourceOfHandle(HANDLE h, HINSTANCE* module, int* id);
}  // namespace framework
