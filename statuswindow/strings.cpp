// The program's string table.
#include "platform/framework/shell.h"
#include "statuswindow/resources.h"
#include "statuswindow/state.h"

namespace sw {

namespace {

// Pairs a string id used by str() and strWith() with its text.
struct Entry {
    UINT id;
    const char* text;
};

// The ids are those the program asks for through str() and strWith(), so the numbers have gaps.
// Ids 1 to 4 title the sheet's pages. 8 and 24 are the page label for page-counted and raw jobs.
// Ids 200 to 210 are the job-status words that ShowJobStatus joins, and 212 begins the window
// caption. Texts with %s, such as 112 and 218, are filled by strWith, which substitutes one text.
// 218 gets the status library's file name for the fatal box titled by 217. 256 carries %d for a
// code. The pairs 262/263, 2167/2168 and 2169/2170 are message text followed by its title.
const Entry kStrings[] = {
    {1, "Status"},
    {2, "Options"},
    {3, "About"},
    {4, "Cartridge"},
    {8, "Page:"},
    {24, "To Print:"},
    {110, "ERROR: INVALID CARTRIDGE COMBINATION INSTALLED"},
    {111, "ERROR: BOTH CARTRIDGES MISSING"},
    {112, "WARNING: %s CARTRIDGE LOW"},
    {115, "Error - Printer Not Found"},
    {116, "A valid printer can not be found on this computer.  Make sure the print spooler is running.  If problem "
          "reoccurs, uninstall and reinstall the printer driver."},
    {124, "To continue your print job, place a sheet of paper in the printer's manual feeder until the printer "
          "automatically feeds the paper in.  Then click OK."},
    {131, "INITIALIZING COMMUNICATION WITH PRINTER"},
    {140, "Torvane K3820"},
    {200, "PAUSED"},
    {201, "ERROR"},
    {202, "DELETING"},
    {203, "SPOOLING"},
    {204, "PRINTING"},
    {205, "OFF-LINE"},
    {207, "PRINTED"},
    {210, "JOB DELETED"},
    {212, "Control Program - "},
    {213, "OUT OF PAPER"},
    {214, "WAITING FOR MANUAL PAPER"},
    {215, "PAPER JAM"},
    {216, "CARRIER STALLED"},
    {217, "Fatal Error - File Missing"},
    {218, "The file %s is required by this program and is missing.  Please reinstall your printer driver."},
    {219, "BLACK"},
    {220, "COLOR"},
    {221, "PHOTO"},
    {222, "&Change Cartridges..."},
    {223, "&Install Cartridges..."},
    {224, "BLACK High Yield"},
    {225, "COLOR High Yield"},
    {226, "BLACK p/n 31R5528"},
    {227, "COLOR p/n 64T2275"},
    {228, "PHOTO p/n 31R5546"},
    {229, "CARTRIDGES INSTALLED INCORRECTLY"},
    {230, "CARTRIDGE MISSING"},
    {231, "BLACK High Yield p/n 31R5533"},
    {232, "COLOR High Yield p/n 64T2281"},
    {234, "You are halfway through your duplex print job!\nFollow these instructions to continue."},
    {235, "Pick up all the pages of your job by the shorter edge of the paper that is closest to you."},
    {237, "Place the pages back on the desktop."},
    {238, "Pick up all the pages of your job by the shorter edge of the paper that is closest to the printer."},
    {251, "I can not communicate with printer.  Printer may be busy.\n\nSelect Retry when printer is available or "
          "Cancel to continue.\n\n\n(Alert Registration)"},
    {252, "Printer is busy."},
    {253, "Saving the settings failed.\n\nSelect Retry to try again.\nSelect Cancel to not save your settings."},
    {254, "The printer is printing and you can not save settings at this time.\n\nSelect Retry when the printer is "
          "ready.\nSelect Cancel to not save your settings."},
    {256, "ERROR: DEVICE SERVICE REQUIRED - code %d"},
    {257, "WARNING: UNABLE TO CAPTURE PRINTER ALERTS"},
    {258, ", JOB DELETED"},
    {259, "COVER OPEN"},
    {260, "I can not communicate with printer.  Printer may be busy.\n\nSelect Retry when printer is available or "
          "Cancel to continue."},
    {261, "Load Manual Paper"},
    {262, "WARNING: If you choose not to restart Windows, you may lose bidirectional support.  See README for "
          "details."},
    {263, "Windows Restart Required"},
    {265, "One or Both of the Cartridges are Missing. Please install the cartridges."},
    {270, "Settings Cannot Be Saved"},
    {271, "Settings Not Available"},
    {272, "The Control Program can read its settings but cannot save them, because the system registry cannot be "
          "written: options you change will be lost when the program closes. Please ask your system administrator "
          "to allow changes to the registry, and start the Control Program again."},
    {273, "The Control Program cannot read the printer's settings, because the system registry is damaged. Please "
          "restart your computer. If the problem persists, ask your system administrator to repair the registry, "
          "and reinstall the printer driver."},
    {2167, "The Torvane K3820 is either in use by another application, or it is busy printing a copy or fax.\nPlease "
           "try printing your document again when the Torvane K3820 is available."},
    {2168, "Port is Busy"},
    {2169, "The Torvane K3820 USB port is offline. Please check connector and\ntry printing your document again when "
           "the Torvane K3820 is available."},
    {2170, "Port is Offline"},
};

}  // namespace

// Every entry is registered under the program's module, so str() can find it. StatusWindowMain
// calls this before reading any string, including the caption.
void registerStrings() {
    for (const Entry& e : kStrings) framework::registerString(kModule, e.id, e.text);
}

}  // namespace sw
