// The tool's command line, compared whole and without regard to case.
#pragma once

namespace romflash {

enum class RunMode {
    Interactive,
    Silent,       // "/silent": read the version, download when the device's is lower
    SilentRetry,  // "/silentretry": download in normal mode without reading the version
    SilentForce,  // "/silentforce": download in recovery mode without reading the version
};

RunMode parseSwitches(const char* commandTail);
inline bool unattended(RunMode m) { return m != RunMode::Interactive; }

}  // namespace romflash
