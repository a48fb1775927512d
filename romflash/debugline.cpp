/*
 * Formats the text into a 512-byte buffer, so a longer line is cut there. It then sends the line,
 * with the "Romflash : " prefix and a newline, to the debugger output.
 */
#include "romflash/debugline.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/base/debug.h"

namespace romflash {

void debugLine(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line = std::string("Romflash : ") + text + "\n";
    OutputDebugStringA(line.c_str());
}

}  // namespace romflash
