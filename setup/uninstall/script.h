// The uninstall script: a numbered list of actions under one key of the
// platform's uninstall list, run item by item.
#pragma once

#include <functional>
#include <string>

#include "platform/base/wintypes.h"

namespace tvnuninstall {

// Largest item count taken from the script; a larger count is cut to it.
constexpr DWORD kMaxItems = 10000;

struct ScriptView {
    std::function<void(int percent)> progress;
    std::function<void(const std::string& name)> status;
    // Called between polls while a started program runs.
    std::function<void()> pump;
};

enum class RunResult { NoScript, NoItemCount, Complete };

// listKey: the uninstall list under HKEY_LOCAL_MACHINE (ending in a
// backslash); keyName: the script's key in it. The "Remove" directory is
// removed (when empty) after the last item.
RunResult runUninstallScript(const std::string& listKey, const std::string& keyName, bool silent,
                             const ScriptView& view);

// The command line a "Run" item or an "UninstallString" is started with:
// its program quoted; "" when the program is not given by an absolute path.
std::string safeCommandLine(const std::string& command);

}  // namespace tvnuninstall
