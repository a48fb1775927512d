// The platform's stock icons drawn by code: the hand (a red disc with a
// white cross), the question mark and the asterisk (blue discs with "?" and
// "i"), the exclamation (a yellow triangle with "!") and the application
// (a small window), SM_CXICON x SM_CYICON; null for another id.
#pragma once

#include <memory>

#include "platform/framework/picture.h"

namespace framework::detail {
std::shared_ptr<const Raster> stockIconPicture(int id);
}  // namespace framework::detail
