/*
 * Serves FormatMessageA for system messages from a fixed table of error codes and their English
 * texts, each ending in CRLF. The caller passes a code and its own buffer; the code is looked up,
 * its text copied with the terminator and its length answered, or 0 is answered with the thread's
 * last error set.
 */
#include "platform/registry/errortext.h"

#include <cstring>

#include "platform/base/lasterror.h"

namespace {

// One table row: an error code and its message text, trailing CRLF included.
struct Text {
    DWORD code;
    const char* text;
};

// Searched front to back, so the order of rows carries no meaning.
constexpr Text kTexts[] = {
    {0, "The operation completed successfully.\r\n"},
    {1, "Incorrect function.\r\n"},
    {2, "The system cannot find the file specified.\r\n"},
    {3, "The system cannot find the path specified.\r\n"},
    {5, "Access is denied.\r\n"},
    {6, "The handle is invalid.\r\n"},
    {8, "Not enough storage is available to process this command.\r\n"},
    {14, "Not enough storage is available to complete this operation.\r\n"},
    {87, "The parameter is incorrect.\r\n"},
    {122, "The data area passed to a system call is too small.\r\n"},
    {1010, "The configuration registry key is invalid.\r\n"},
    {1009, "The configuration registry database is corrupt.\r\n"},
    {1011, "The configuration registry key could not be opened.\r\n"},
    {1013, "The configuration registry key could not be written.\r\n"},
    {1305, "The revision level is unknown.\r\n"},
    {1306, "Indicates two revision levels are incompatible.\r\n"},
    {1336, "The access control list (ACL) structure is invalid.\r\n"},
    {1337, "The security ID structure is invalid.\r\n"},
    {1338, "The security descriptor structure is invalid.\r\n"},
    {1344, "No more memory is available for security information updates.\r\n"},
};

}  // namespace

// The source, language and argument parameters are ignored. Example: code 5's text is 19
// characters, so size 20 copies it with its null and answers 19, while size 19 answers 0 with
// ERROR_INSUFFICIENT_BUFFER and leaves the buffer untouched.
DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, char* buffer, DWORD size, void*) {
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) || !buffer || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (const Text& t : kTexts) {
        if (t.code != messageId) continue;
        size_t n = std::strlen(t.text);
        if (n >= size) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(buffer, t.text, n + 1);
        return static_cast<DWORD>(n);
    }
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
}
