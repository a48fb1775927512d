/*
 * A process-wide countdown and call counter are shared under one mutex: faultCall arms the
 * countdown, and each enterGuardedCall counts itself and throws once the countdown reaches zero.
 */
#include "platform/engine/faults.h"

#include <atomic>
#include <mutex>
#include <string>

#include "platform/base/exception.h"

namespace engine {
namespace {
std::mutex g_lock;
unsigned g_faultIn = 0;
unsigned long g_calls = 0;
}  // namespace

void faultCall(unsigned nth) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_faultIn = nth;
}

unsigned long guardedCallCount() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_calls;
}

void enterGuardedCall(const char* name) {
    bool fault = false;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        ++g_calls;
        // The countdown disarms itself after firing, and the throw happens after the lock is
        // released.
        if (g_faultIn != 0 && --g_faultIn == 0) fault = true;
    }
    if (fault) throw PlatformFault(STATUS_ACCESS_VIOLATION, std::string("injected fault in ") + name);
}

}  // namespace engine
