/*
 * Formats printf-style text into a 1024-byte stack buffer and sends it either to an error box
 * brought to the foreground or, as one line, to the debugger output. Text longer than the buffer
 * is cut short.
 */
#include "setup/drvsetup/report.h"

#include <cstdarg>
#include <cstdio>

#include "platform/base/debug.h"
#include "platform/framework/msgbox.h"

namespace drvsetup {

void reportError(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The platform's beep has no sound device here; the box carries the message.
    MessageBoxA(0, text, kErrorCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void reportInstallFailed() { MessageBoxA(0, "Install Failed", "Fatal Error", MB_OK); }

void debugLine(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // One byte is held back so the line feed always fits. A 2000-character result keeps 1022
    // characters, then gets '\n' at 1022 and the terminator at 1023; a 5-character result gets
    // '\n' at 5.
    int n = std::vsnprintf(text, sizeof text - 1, format, args);
    va_end(args);
    if (n < 0) return;
    size_t len = static_cast<size_t>(n) < sizeof text - 2 ? static_cast<size_t>(n) : sizeof text - 2;
    text[len] = '\n';
    text[len + 1] = '\0';
    OutputDebugStringA(text);
}

}  // namespace drvsetup
