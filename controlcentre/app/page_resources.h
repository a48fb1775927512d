// The Speed Send, Copy, Scan and Control Form pages' templates, value texts
// and the Copy page's order pictures.
#pragma once

#include "platform/base/wintypes.h"

namespace ccapp {

constexpr UINT IDS_COPY_TYPE_FIRST = 5100;  // six copy/scan type texts
constexpr UINT IDS_CONTRAST_FIRST = 5010;   // five contrast texts
constexpr UINT IDS_PAPER_FIRST = 5569;      // four paper type texts

// Order pictures: masks and images, collated and not.
constexpr int IDB_ORDER_PLAIN_IMAGE = 500;
constexpr int IDB_ORDER_PLAIN_MASK = 501;
constexpr int IDB_ORDER_COLLATED_MASK = 504;
constexpr int IDB_ORDER_COLLATED_IMAGE = 505;
constexpr int kOrderPictureWidth = 60;
constexpr int kOrderPictureHeight = 40;

// Registers the four pages' templates, strings and pictures once per process.
void registerPageResources();

}  // namespace ccapp
