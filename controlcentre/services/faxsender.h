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
    ~CFaxSender();
    CFaxSender(const CFaxSender&) = delete;
    CFaxSender& operator=(const CFaxSender&) = delete;

    // Every page file turned into its fax page (".mmr" beside it) before
    // the job goes to the device, so a page that cannot be read sends no
    // part of the fax: 0, SPEEDSEND_PAGE_UNREADABLE (a page file does not
    // load) or SPEEDSEND_FAX_NOT_SENT (a fax page cannot be written); on a
    // failure the fax pages made so far are deleted.
    int MakePages(const std::vector<std::string>& files, bool fine);
    // The job of the pages made: SPEEDSEND_FAX_NOT_SENT for an entry
    // without a number (nothing goes to the device) and at the first
    // sub-command that fails, after which the job is ended. The fax pages
    // are deleted when the sender goes, or by the next MakePages.
    int SendPages(int speedNumber, bool fine);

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
    void DeletePages();
    CMFPServices& services_;
    std::vector<std::string> faxPages_;  // made by MakePages, deleted with the sender
};
