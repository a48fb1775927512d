// Shows the wait cursor for the life of the scope through the hook the
// application installs (CMFPServices::SetWaitCursorHook).
#pragma once

class WaitCursorScope {
public:
    WaitCursorScope();
    ~WaitCursorScope();
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;
};
