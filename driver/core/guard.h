// Engine calls that may fault (the platform raises a structured exception)
// run through guarded(): a fault counts as the call's failure and answers
// the given failure value.
#pragma once

#include <utility>

#include "platform/base/exception.h"

template <typename F, typename R>
auto guarded(F&& call, R onFault) -> decltype(call()) {
    try {
        return call();
    } catch (const PlatformFault&) {
        return onFault;
    }
}

template <typename F>
bool guardedVoid(F&& call) {
    try {
        call();
        return true;
    } catch (const PlatformFault&) {
        return false;
    }
}
