// The imaging pipeline's calls when the driver is built without the
// imaging subsystem: a document and its pages start and end, and band
// lines go nowhere.
#include "driver/core/imaging_seam.h"

int NewDoc(PDEV*) { return 1; }
int NewPage(PDEV*) { return 1; }
int SendLine(PDEV*, BYTE*, LONG, LONG, LONG) { return 0; }
int SendLineDirect(PDEV*, BYTE*, LONG, LONG, LONG) { return 0; }
int FinishPage(PDEV*) { return 0; }
int FinishDoc(PDEV*) { return 0; }
