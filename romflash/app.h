// The firmware tool's application: reads its switches and the firmware
// description, runs the dialog and ends with the dialog's result.
#pragma once

#include <string>

#include "platform/framework/afx.h"

namespace romflash {

class RomflashApp : public framework::CWinApp {
public:
    RomflashApp() : CWinApp("F/W Upgrade Utility for Torvane K3820") {}
    BOOL InitInstance() override;
    int ExitInstance() override { return result_; }

private:
    int result_ = 0;
};

// Runs the tool in this process with a command tail ("/silent"...); the
// exit code.
int runRomflash(const std::string& commandTail);

}  // namespace romflash
