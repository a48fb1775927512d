// Debug lines of the firmware tool: "Romflash : " and the text, to the
// debugger output.
#pragma once

namespace romflash {

void debugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace romflash
