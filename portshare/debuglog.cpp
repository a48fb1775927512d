// The debug line writer of Portshare and Usbname. Each thread formats into
// its own buffers, so the host's threads never mix their texts.
#include "portshare/debuglog.h"

#include <cstdio>
#include <cstring>

#include "platform/base/debug.h"
#include "platform/base/machine.h"

namespace portshare {

void appendToLog(const char* text) {
    auto path = machine::hostPath(std::string_view("c:\\Portshare.log"));
    if (!path) return;
    FILE* f = std::fopen(path->c_str(), "a");
    if (!f) return;
    std::fputs(text, f);
    std::fclose(f);
}

void debugLine(bool toFile, const char* format, va_list args) {
    if (!toFile && !IsDebuggerPresent()) return;  // nobody takes the line: format nothing
    thread_local char line[kDebugLine];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(line, sizeof line, format, args);
#pragma GCC diagnostic pop
    OutputDebugStringA(line);
    if (toFile) appendToLog(line);
}

}  // namespace portshare
