// The uninstaller's pictures: the banner 131 across the top of its dialog
// (drawn over the picture control's own look) and its icon 128.
#pragma once

#include "platform/framework/afx.h"

namespace tvnuninstall {

// Registers bitmap 131 and icon 128 with the program's module.
void registerPictures();

// The banner control: paints bitmap 131 at its own size from the top-left corner.
class CBannerPicture : public framework::CWnd {
public:
    const framework::MessageMap* GetMessageMap() const override { return &map; }
    static const framework::MessageMap map;
};

}  // namespace tvnuninstall
