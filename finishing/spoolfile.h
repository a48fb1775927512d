// The job's temporary copy of its spool stream, in the platform's
// temporary directory under a unique "ZQP" name. In the copy, file offsets
// equal stream offsets: a copy cloned through the job handle starts with
// 0xFF bytes standing for the magic and the records already read.
#pragma once

#include <string>

#include "finishing/jobinfo.h"

struct SpoolFile {
    std::string path;
    bool exists = false;

    // Appends the rest of the job's data after `4 + consumed` bytes of 0xFF.
    void clone(const JobReader& read, uint32_t consumed);
    // Copies the named spool file (the platform's copy, overwriting).
    void copyFrom(const std::u16string& spoolFileName);
    // Deletes the copy when it exists and clears the path.
    void close();
};
