// The PC fax sender: one Speed Send job's pages sent through the device's
// fax in CMD_PC_FAX packets (page data in blocks of at most 2,048 bytes).
// The job's status byte is set when a sub-command is not answered with
// status 0 (byte 8 of its 9-byte reply) or its transaction fails.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

class CMFPServices;

namespace tvn {
constexpr size_t kFaxBlockSize = 2048;
constexpr int kFaxFineLines = 2071;
constexpr int kFaxNormalLines = 1035;
}  // namespace tvn

class CFaxSender {
public:
    explicit CFaxSender(CMFPServices& services) : services_(services) {}

    // True when every page went and the device ended the job with status
    // 0; false for an entry without a number (nothing is sent) and at the
    // first sub-command that fails, after which the job is ended.
    bool Send(int speedNumber, const std::vector<std::string>& files, bool fine);

    // One sub-command each; the result is the transaction's (0 done), 1 for a refused block.
    int Begin(BYTE& status);
    int SetDestination(const std::string& name, const std::string& number, BYTE& status);
    int SetOptions(bool fine, BYTE reserved, BYTE& status);
    int StartPage(BYTE& status);
    int ReadyForBlock(size_t size, BYTE& status);
    int SendBlock(const BYTE* data, size_t size, BYTE& status);
    int EndPage(bool morePages, BYTE& status);
    int EndJob(BYTE reserved, BYTE& status);
    // The file in blocks; stops at the first block the device does not get
    // ready for within 500 ms or does not take (non-zero result, status set).
    int SendFile(const std::string& path, BYTE& status);

private:
    int SubCommand(BYTE sub, const BYTE* data, size_t size, BYTE& status);
    CMFPServices& services_;
};
