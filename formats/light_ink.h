// The strength of the photo cartridge's light inks, the one value that the
// photo render tables are built with and that the sheet pictures and the
// ink-balance checks count light drops by, and the level at which a light
// ink covers the paper.
#pragma once

namespace inks {

// A drop of light cyan or light magenta carries this share of the colour of
// a drop of its dark ink of the same area. The halftoners give light and
// dark drops areas in proportion to their dot values, so the same share
// holds between the ink levels of a light ink and of its dark ink.
constexpr double kLightInkStrength = 1.0 / 3.0;

// In the 600-dpi print modes every pen lays an ink level of 255 as two
// cells' worth of drops a cell, so an ink covers the paper at half its
// range. A light ink goes no higher: more would lie on itself and darken
// nothing, and the photo tables could no longer count it at its strength.
// Above this level of a colour the photo functions' dark inks take over.
constexpr int kLightInkFullLevel = 127;

}  // namespace inks
