// The gallery: every dialog, property-sheet page and message box of the
// suite's programs drawn to PNG files in one folder, each looked over for
// text that is cut off, controls that overlap and empty pictures.
#pragma once

#include <string>
#include <vector>

namespace gallery {

struct Shot {
    std::string file;                   // the PNG's name in the folder
    std::vector<std::string> findings;  // what inspect() found
};

// Draws everything into `folder` (made when missing) on the machine of the
// current K3820_ROOT; one shot a picture.
std::vector<Shot> drawGallery(const std::string& folder);

}  // namespace gallery
