/*
 * Installs the printer, connects printer DCs to the spooler and loads the processor library, in
 * that order. A failed install stops the setup.
 */
#include "tests/support/processor_machine.h"

#include <gtest/gtest.h>

#include "platform/base/module.h"
#include "tools/install/install.h"
#include "tools/printlink/printlink.h"

namespace k3printtest {

HMODULE setUpProcessorMachine() {
    std::string installed = install::installK3820({});
    EXPECT_EQ(installed, "");
    // The install answers its error text; any text fails the test and gives a null module.
    if (!installed.empty()) return 0;
    printlink::connectPrinterDcsToSpooler();
    return LoadLibraryA("C:\\WINNT\\system32\\spool\\prtprocs\\w32x86\\k3print.dll");
}

void setProcessorHooks(HMODULE processor, const k3print::Hooks* hooks) {
    procAs<void (*)(const k3print::Hooks*)>(processor, "k3printSetHooks")(hooks);
}

}  // namespace k3printtest
