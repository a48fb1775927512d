// The printer services against the machine's spooler with the test driver:
// the package's printer found by its exact name, and the properties dialog
// of the printer's driver shown and applied.
#include "controlcentre/services/mfpservices.h"
#include "tests/platform/spooler/fixture.h"

namespace {

using PrinterServices = Spooler;

TEST_F(PrinterServices, InstalledPrinterByExactName) {
    EXPECT_FALSE(CMFPServices::IsPrinterInstalled(""));
    HANDLE other = addPrinter(u"Another Printer");
    ASSERT_NE(other, 0u);
    ClosePrinter(other);
    EXPECT_FALSE(CMFPServices::IsPrinterInstalled(""));
    HANDLE h = addPrinter(u"Torvane K3820");
    ASSERT_NE(h, 0u);
    ClosePrinter(h);
    EXPECT_TRUE(CMFPServices::IsPrinterInstalled(""));
    EXPECT_TRUE(CMFPServices::IsPrinterInstalled("Another Printer"));
    EXPECT_FALSE(CMFPServices::IsPrinterInstalled("torvane k3820"));  // names match exactly
    HANDLE printer = 0;
    ASSERT_TRUE(OpenPrinterA("Torvane K3820", &printer, nullptr));
    EXPECT_GT(DocumentPropertiesA(0, printer, "Torvane K3820", nullptr, nullptr, 0), 0);  // the road the dialog takes
    ClosePrinter(printer);
    CMFPServices services;
    services.ShowPrinterProperties("");  // the driver's dialog answers OK; the settings are applied
    services.ShowPrinterProperties("No Such Printer");
}

}  // namespace
