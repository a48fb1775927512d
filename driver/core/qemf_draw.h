// The QEMF writer's drawing helpers (qemf_draw.cpp) that its text records
// (qemf_text.cpp) use too: clip, brush, path, the mirrored drawing state
// and the object caches. Private to the driver core.
#pragma once

#include <initializer_list>

#include "driver/core/pdev.h"
#include "platform/engine/objects.h"

namespace qemfdraw {

// The least-recently-used caches of the playback DC's objects.
enum CacheTable { CACHE_FONT = 0, CACHE_BRUSH = 1, CACHE_PEN = 2 };

// The clip records for pco (none when the clip has not changed); false when
// the clip cannot be written.
bool doClip(PDEV* pdev, CLIPOBJ* pco);
// Selects the brush of pbo (creating it, or taking it from the cache);
// false when it cannot be realised.
bool sendBrush(PDEV* pdev, BRUSHOBJ* pbo);
// The records of the path ppo moved by offset (none when a subpath is bad:
// false).
bool commonPath(PDEV* pdev, PATHOBJ* ppo, const POINTL* offset);
// A state record of type with value, when value differs from the mirror
// (which then takes it).
void setState(PDEV* pdev, ULONG& mirror, ULONG type, ULONG value);
void bkColor(PDEV* pdev, ULONG colour);
// Counts the colour in the page's content flags.
void testColor(PDEV* pdev, ULONG colour);
// The object id cached under the keys k1, k2 (made the most recent), or -1.
LONG findId(PDEV* pdev, CacheTable table, ULONG k1, ULONG k2);
// Caches the object id index under k1, k2, deleting the least recent
// object when the table is full.
void cacheId(PDEV* pdev, CacheTable table, ULONG k1, ULONG k2, ULONG index);
ULONG newObjectId(PDEV* pdev);
void selectObject(PDEV* pdev, ULONG index);
// A record of type with the values as its 32-bit fields.
void simple(PDEV* pdev, ULONG type, std::initializer_list<ULONG> values);

}  // namespace qemfdraw
