// The direct road's device reset: the new device state takes over the
// running document from the old one.
#include <cstring>

#include "driver/core/dvdata.h"
#include "driver/core/escapes.h"
#include "driver/core/heap.h"
#include "driver/core/roads.h"
#include "driver/imaging/pipeline.h"
#include "platform/base/wstr.h"

BOOL DrvResetPDEV(PDEV* oldPdev, PDEV* newPdev) {
    if (newPdev->docState > 0) FinishDoc(&newPdev->imaging, newPdev->dvData);

    newPdev->docState = oldPdev->docState;
    newPdev->pageCount = oldPdev->pageCount;
    newPdev->rasterLine = oldPdev->rasterLine;
    newPdev->linesDumped = oldPdev->linesDumped;
    newPdev->inkCountOff = oldPdev->inkCountOff;
    std::memcpy(newPdev->pageCounters, oldPdev->pageCounters, sizeof(newPdev->pageCounters));
    std::memcpy(newPdev->cartridgeIds, oldPdev->cartridgeIds, sizeof(newPdev->cartridgeIds));
    std::memcpy(newPdev->dotTotals, oldPdev->dotTotals, sizeof(newPdev->dotTotals));
    std::memcpy(newPdev->alignment, oldPdev->alignment, sizeof(newPdev->alignment));
    newPdev->spoolType = oldPdev->spoolType;
    newPdev->spoolFlags = oldPdev->spoolFlags;

    if (newPdev->docState > 0) {
        if (isBannerPaper(oldPdev)) finishPipelinePage(oldPdev);
        // The job goes on in the new state: it takes the formatter's job,
        // the document's tone curve, and the document itself; the old
        // state is left with no document, so disabling it ends nothing.
        if (oldPdev->dvData && newPdev->dvData) {
            newPdev->dvData->store = oldPdev->dvData->store;
            oldPdev->dvData->store = nullptr;
        }
        std::memcpy(newPdev->imaging.toneTable, oldPdev->imaging.toneTable, sizeof(newPdev->imaging.toneTable));
        newPdev->imaging.identityTone = oldPdev->imaging.identityTone;
        oldPdev->docState = 0;

        if (!setDocumentName(newPdev, oldPdev->docName)) return FALSE;
    }

    if (oldPdev->layoutChanged || oldPdev->signature != newPdev->signature ||
        oldPdev->paperSource != newPdev->paperSource || oldPdev->paperSize != newPdev->paperSize)
        newPdev->layoutChanged = 1;
    return TRUE;
}
