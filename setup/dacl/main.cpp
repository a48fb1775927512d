// dacl: sets the access list of one registry key and ends.
#include "platform/ipc/process.h"
#include "platform/ipc/cmdline.h"
#include "setup/dacl/dacl.h"

int main() { return static_cast<int>(dacl::run(ipc::commandTail(GetCommandLineA()))); }
