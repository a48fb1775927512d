// Each program of the suite run on the gallery's machine as a user starts
// it, its windows drawn as they come up: the pages of its sheets, the
// dialogs its buttons open and the message boxes it raises.
#pragma once

#include "tools/gallery/camera.h"

namespace gallery {

void runStatusWindow(Camera& camera);
void runDriverSheets(Camera& camera);
void runControlCentre(Camera& camera);
void runRomflash(Camera& camera);
void runUninstaller(Camera& camera);

}  // namespace gallery
