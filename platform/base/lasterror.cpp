/*
 * Keeps one last-error value per thread and maps host errno values and file-system error codes to
 * the platform's codes. Each thread starts at 0 and sees only its own value, so a failure on one
 * thread never changes what another thread reads.
 */
#include "platform/base/lasterror.h"

#include <cerrno>

namespace {
thread_local DWORD t_lastError = 0;
}

void SetLastError(DWORD code) { t_lastError = code; }
DWORD GetLastError() { return t_lastError; }

DWORD errorFromErrno(int e) {
    switch (e) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_GEN_FAILURE;
    }
}

DWORD errorFromCode(const std::error_code& ec) {
    if (!ec) return ERROR_SUCCESS;
    // Only the generic and system categories go through errorFromErrno; for example, ENOSPC in
    // either one becomes ERROR_DISK_FULL.
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
        return errorFromErrno(ec.value());
    return ERROR_GEN_FAILURE;
}
