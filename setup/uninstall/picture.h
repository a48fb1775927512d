// The uninstaller's pictures: the banner 131 that the picture static across
// the top of its dialog shows, and its icon 128.
#pragma once

namespace tvnuninstall {

// Registers bitmap 131 and icon 128 with the program's module.
void registerPictures();

}  // namespace tvnuninstall
