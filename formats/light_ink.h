// The strength of the photo cartridge's light inks, the one value that the
// photo render tables are built with and that the sheet pictures and the
// ink-balance checks count light drops by.
#pragma once

namespace inks {

// A drop of light cyan or light magenta carries this share of the colour of
// a drop of its dark ink of the same area. The halftoners give light and
// dark drops areas in proportion to their dot values, so the same share
// holds between the ink levels of a light ink and of its dark ink.
constexpr double kLightInkStrength = 1.0 / 3.0;

}  // namespace inks
