// The QEMF writer's document and page records (the hooks themselves are
// declared with the roads).
#pragma once

#include "driver/core/pdev.h"

// Writes a page's opening records: its index offset when it has none, the
// page information, and the default drawing state.
void DrvSendPageDataQEMF(PDEV* pdev);
// Closes the current page's index entry: content flags, the per-page
// choices, and the page parameter record.
void DrvAutoPageDataQEMF(PDEV* pdev);
// Adds content flags to the page being drawn.
void qemfAddContent(PDEV* pdev, ULONG flags);
