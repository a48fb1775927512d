// The counters that the stress clients (ps_client stress) and the stress
// test share in the section "portshare-stress" of their machine. Every
// field is a word changed atomically, so a client killed at any point
// leaves counts that are whole.
#pragma once
#include <cstdint>

struct StressCounters {
    uint32_t stop;      // set by the test: the clients end
    uint32_t holder;    // the pid of the client that believes it holds the port; 0 none
    uint32_t grants;    // port grants
    uint32_t doubles;   // grants made while another live client still held the port
    uint32_t right;     // replies that answer their command
    uint32_t wrong;     // replies that answer another command, or carry wrong data
    uint32_t failed;    // commands that got no reply (0 or -1)
    uint32_t noHost;    // requests answered PORT_NOHOST
    uint32_t lastWrong[16];  // the first bytes of the last wrong reply, for the report
};

constexpr const char* kStressSection = "portshare-stress";
