// Plays the drawing records of one QEMF page onto a printer DC: the
// enhanced-metafile records the driver's spool writer records, its own
// bit-block, stretched-bitmap and pattern-fill records, and the page's
// objects by their record indexes. Job, settings, page and index records
// are skipped. The bytes come from a spool file any user can submit, so
// every size and offset is checked before it is used; a record that does
// not hold together ends the page's play.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"

struct QemfPlayResult {
    bool ok = true;        // false: a broken record ended the play
    uint32_t records = 0;  // records played or skipped
    uint32_t pageNumber = 0;  // from the page's page-info record, 0 when none
    uint32_t pageParam = 0;   // from the page's page-parameter record (its dry time in seconds), 0 when none
};

QemfPlayResult playQemfPage(HDC dc, const uint8_t* data, size_t size);
