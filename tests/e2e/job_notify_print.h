// An application's document printed to a printer through a printer DC (kept
// apart from the window headers, whose point type differs from the
// graphics system's).
#pragma once

#include <string>

namespace jobnotify {

// Prints `pages` pages (page k carries a black bar k bands down) with the
// printer's settings, the duplex mode and paper source given (source 0:
// the printer's), and the dry-time record on each page when `dryTime`.
// Answers "" or what failed.
std::string printNumberedPages(const std::u16string& printer, int pages, short duplex, bool dryTime,
                               short source = 0);

}  // namespace jobnotify
