// A data source for the source manager's tests, loaded by name as
// "TESTDSA.DS" or "TESTDSB.DS" (TEST_SOURCE_NAME is its product name). It
// opens and closes on request, and answers a status question sent to it
// with the condition 77, so a test sees which triplets reach it.
#include <cstring>

#include "platform/twain/twain.h"

TWAIN_EXPORT TW_UINT16 DS_Entry(TW_IDENTITY*, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (dg != DG_CONTROL) return TWRC_FAILURE;
    if (dat == DAT_IDENTITY && msg == MSG_GET) {
        auto* identity = static_cast<TW_IDENTITY*>(data);
        *identity = TW_IDENTITY{};
        std::strncpy(identity->ProductName, TEST_SOURCE_NAME, sizeof identity->ProductName - 1);
        return TWRC_SUCCESS;
    }
    if (dat == DAT_IDENTITY && (msg == MSG_OPENDS || msg == MSG_CLOSEDS)) return TWRC_SUCCESS;
    if (dat == DAT_STATUS && msg == MSG_GET) {
        static_cast<TW_STATUS*>(data)->ConditionCode = 77;
        return TWRC_SUCCESS;
    }
    return TWRC_FAILURE;
}
