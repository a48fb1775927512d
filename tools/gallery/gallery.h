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
    bool fromTemplate = false;          // no road showed it: drawn as its template makes it
    std::string caption{};              // the window's title
    std::string text{};                 // a message box's text (empty for other windows)
};

// The programs of the gallery, in the order it runs them.
std::vector<std::string> galleryPrograms();

// Draws everything of the named programs (all when none is named) into
// `folder` (made when missing) on a machine set up afresh in the current
// K3820_ROOT; one shot a picture. Each program's dialogs that its road
// does not show are drawn from their templates.
std::vector<Shot> drawGallery(const std::string& folder, const std::vector<std::string>& programs = {});

}  // namespace gallery
