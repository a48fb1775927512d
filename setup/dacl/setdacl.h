// Replaces the discretionary access list of one key under
// HKEY_LOCAL_MACHINE: everyone full access, or everyone read access and
// the local system full access.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "setup/dacl/args.h"

namespace dacl {

struct Failure {
    DWORD code = 0;    // ERROR_SUCCESS when every step went through
    std::string step;  // the step that failed, as its error box names it
};

Failure setDaclOnKey(const std::string& keyPath, Mode mode);

// The error box of a failed step: the platform's text for the code, the
// step's name as the caption.
void showSystemError(const Failure& failure);

}  // namespace dacl
