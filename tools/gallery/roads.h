// Each program of the suite run on the gallery's machine as a user starts
// it, its windows drawn as they come up: the pages of its sheets, the
// dialogs its buttons open and the message boxes it raises.
#pragma once

#include "tools/gallery/camera.h"
#include "tools/gallery/machine.h"

namespace gallery {

void runStatusWindow(Camera& camera, SimulatedMachine& machine);
void runDriverSheets(Camera& camera, SimulatedMachine& machine);
void runControlCentre(Camera& camera, SimulatedMachine& machine);
void runRomflash(Camera& camera, SimulatedMachine& machine);
void runUninstaller(Camera& camera, SimulatedMachine& machine);

}  // namespace gallery
