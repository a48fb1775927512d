// The dialogs of a job: "Move Duplex Output" and "Dry Time Delay".
#pragma once

#include "platform/framework/dialog.h"

namespace sw {

// Dialog 2004 for notification 1131 or 1132; answers when it closes.
INT_PTR runMoveDuplexDialog(HWND owner, DWORD code);
// Where dialog 2004 draws its two pictures (client pixels): the pages
// picked up (384 or 385) below the left text, put back (383) below the
// right one, each as large as its column allows in the pictures' shape.
void moveDuplexPictureRects(HWND dlg, RECT* pickUp, RECT* putBack);
constexpr int kDuplexPictureWidth = 400, kDuplexPictureHeight = 250;
// Dialog 2005 counting `seconds` down: IDOK (Continue or the time ran out) or IDCANCEL (Disable).
INT_PTR runDryTimeDialog(HWND owner, DWORD seconds);
// Square of the shrinking dry-time picture after `count` of `seconds`: x, y and side in pixels.
void dryTimeSquare(DWORD count, DWORD seconds, int* x, int* y, int* side);

}  // namespace sw
