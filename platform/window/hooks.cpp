// WH_CALLWNDPROC hooks of this process's threads.
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/window/internal.h"

namespace {

// Keeps this process's WH_CALLWNDPROC hooks in one newest-first list under g_hookLock, each with a
// counter-issued handle, a thread id and a procedure. SetWindowsHookEx inserts at the front, and
// UnhookWindowsHookEx removes by handle. Delivery copies the chain for the calling thread, so
// procedures run with the lock released. runCallWndProcHooks calls only the first procedure with a
// CWPSTRUCT, and each later one runs only when the one before passes the call on through
// CallNextHookEx.
struct Hook {
    HHOOK handle;
    DWORD tid;  // 0: every thread of the process
    HOOKPROC proc;
};

std::mutex g_hookLock;
// Newest first: the most recently installed hook runs first.
std::vector<Hook>& hooks() {
    // Allocated once and never deleted, so it outlives static destruction at exit.
    static auto* v = new std::vector<Hook>;
    return *v;
}
HHOOK g_nextHook = 0x30000004u;

// The chain that applies to a thread.
std::vector<Hook> chainFor(DWORD tid) {
    std::lock_guard<std::mutex> hold(g_hookLock);
    std::vector<Hook> out;
    for (const Hook& h : hooks())
        if (h.tid == 0 || h.tid == tid) out.push_back(h);
    return out;
}

HHOOK setHook(int idHook, HOOKPROC proc, DWORD threadId) {
    if (idHook != WH_CALLWNDPROC || !proc) {
        SetLastError(idHook != WH_CALLWNDPROC ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> hold(g_hookLock);
    HHOOK h = g_nextHook;
    g_nextHook += 4;
    hooks().insert(hooks().begin(), Hook{h, threadId, proc});
    return h;
}

}  // namespace

namespace window::detail {

void runCallWndProcHooks(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::vector<Hook> chain = chainFor(GetCurrentThreadId());
    if (chain.empty()) return;
    CWPSTRUCT cwp{lParam, wParam, message, hwnd};
    // cwp lives on this frame, so the procedure and any hook it chains to through CallNextHookEx
    // must not keep its address; wParam is 0.
    chain.front().proc(HC_ACTION, 0, reinterpret_cast<LPARAM>(&cwp));
}

}  // namespace window::detail

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) { return setHook(idHook, proc, threadId); }
HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) { return setHook(idHook, proc, threadId); }

BOOL UnhookWindowsHookEx(HHOOK hook) {
    std::lock_guard<std::mutex> hold(g_hookLock);
    auto& v = hooks();
    auto it = std::find_if(v.begin(), v.end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == v.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    v.erase(it);
    return TRUE;
}

// Finds the given hook in the calling thread's chain and calls the one after it; an unknown handle
// or the last hook yields 0.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    std::vector<Hook> chain = chainFor(GetCurrentThreadId());
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i].handle == hook && i + 1 < chain.size()) return chain[i + 1].proc(code, wParam, lParam);
    return 0;
}
