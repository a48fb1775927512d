/*
 * Answers the spooler's datatype query by widening a one-byte name into the caller's wide buffer.
 * System and EMF spooling answer FALSE; output to a file, or a spool type with no Datatypes entry,
 * answers RAW.
 */
#include "driver/core/hooks.h"

BOOL DrvQuerySpoolType(DHPDEV dhpdev, LPWSTR pwchType) {
    PDEV* pdev = static_cast<PDEV*>(dhpdev);
    if (pdev == nullptr || pwchType == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (pdev->spoolType == SPOOLTYPE_SYSTEM || pdev->spoolType == SPOOLTYPE_EMF) return FALSE;
    bool toFile = (pdev->spoolFlags & SPOOLFLAG_OUTPUT_TO_FILE) != 0;
    const char* name = nullptr;
    if (!toFile) {
        for (const DatatypeEntry& entry : Datatypes) {
            if (entry.name[0] == '\0') break;
            if (entry.spoolType == pdev->spoolType) {
                name = entry.name;
                break;
            }
        }
    }
    if (name == nullptr) {
        name = "RAW";
        // Only a lookup miss, not file output, also resets the device's spool type to RAW.
        if (!toFile) pdev->spoolType = SPOOLTYPE_RAW;
    }
    size_t i = 0;
    for (; name[i] != '\0'; ++i) pwchType[i] = static_cast<WCHAR>(static_cast<unsigned char>(name[i]));
    pwchType[i] = 0;
    return TRUE;
}
