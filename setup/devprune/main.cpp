// devprune: removes one device node by the prefix of its instance ID.
#include "platform/ipc/cmdline.h"
#include "platform/ipc/process.h"
#include "setup/devprune/devprune.h"

int main() { return devprune::removeDeviceNode(ipc::commandTail(GetCommandLineA())); }
