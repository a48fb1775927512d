// Faults that the platform raises as structured exceptions (an injected
// pool failure, a failing engine call) are C++ exceptions of this type,
// caught where the original code catches structured exceptions.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/base/wintypes.h"

class PlatformFault : public std::runtime_error {
public:
    PlatformFault(DWORD code, const std::string& what) : std::runtime_error(what), code_(code) {}
    DWORD code() const { return code_; }

private:
    DWORD code_;
};

constexpr DWORD STATUS_ACCESS_VIOLATION = 0xC0000005u;
constexpr DWORD STATUS_NO_MEMORY = 0xC0000017u;
