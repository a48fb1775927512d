/*
 * Debug output is appended to the file named by K3820_DEBUG, one writer at a time under a lock;
 * without that variable the text is dropped.
 */
#include "platform/base/debug.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/base/wstr.h"

namespace {
std::mutex g_debugLock;
}

void OutputDebugStringA(const char* text) {
    // IsDebuggerPresent is true only for a non-empty K3820_DEBUG, so the fopen below always gets a
    // name.
    if (!text || !IsDebuggerPresent()) return;
    const char* target = std::getenv("K3820_DEBUG");
    std::lock_guard<std::mutex> hold(g_debugLock);
    if (FILE* f = std::fopen(target, "ab")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

BOOL IsDebuggerPresent() {
    const char* target = std::getenv("K3820_DEBUG");
    return target && *target ? TRUE : FALSE;
}

void OutputDebugStringW(const WCHAR* text) {
    if (!text) return;
    OutputDebugStringA(toUtf8(text).c_str());
}
