// The debug line writer shared by Portshare and Usbname: a line of at most
// 200 bytes to the debugger output and, while the library's setting is
// nonzero, appended to "c:\Portshare.log".
#pragma once
#include <cstdarg>

namespace portshare {
constexpr int kDebugLine = 200;
constexpr int kDebugFormat = 224;
// Formats and writes one line; toFile appends it to the log file as well.
void debugLine(bool toFile, const char* format, va_list args);
// Appends an already formatted text to the log file (skipped when it cannot be opened).
void appendToLog(const char* text);
}  // namespace portshare

// Portshare's writer; the setting is the shared wDebugLog. Answers 0.
int DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
