// romflash: the K3820 firmware upgrade tool.
#include "platform/ipc/cmdline.h"
#include "platform/ipc/process.h"
#include "romflash/app.h"

int main() { return romflash::runRomflash(ipc::commandTail(GetCommandLineA())); }
