/*
 * Maps the command tail to a run mode. A null tail, or any text other than one of the three
 * switches exactly (extra blanks included), gives an interactive run.
 */
#include "romflash/switches.h"

#include <strings.h>

namespace romflash {

RunMode parseSwitches(const char* tail) {
    if (!tail) return RunMode::Interactive;
    if (strcasecmp(tail, "/silent") == 0) return RunMode::Silent;
    if (strcasecmp(tail, "/silentretry") == 0) return RunMode::SilentRetry;
    if (strcasecmp(tail, "/silentforce") == 0) return RunMode::SilentForce;
    return RunMode::Interactive;
}

}  // namespace romflash
