// The notification area as a user sees it. The shell keeps the icons the
// programs put there (their pictures, tips and owners), not a window of
// theirs, so the gallery draws the area itself: a strip of the taskbar
// with each icon and, above it, its tip as it shows while the pointer
// rests on the icon.
#pragma once

#include <string>

#include "tools/gallery/camera.h"

namespace gallery {

// One picture per icon in the area ("<program>-tray<id>-<tip>.png"); a
// finding when the area holds none.
void shootTray(Camera& camera, const std::string& program);

}  // namespace gallery
