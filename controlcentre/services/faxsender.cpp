#include "controlcentre/services/faxsender.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "controlcentre/services/devicecommands.h"
#include "controlcentre/services/mailclient.h"
#include "controlcentre/services/mfpservices.h"
#include "platform/base/clock.h"
#include "platform/base/machine.h"
#include "platform/files/fileapi.h"
#include "platform/imaging/dib.h"

namespace {

constexpr DWORD kReadyRetryMs = 500;

std::string faxPagePath(const std::string& page) {
    const size_t slash = page.find_last_of("\\/");
    const size_t dot = page.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? page.substr(0, dot) : page) + ".mmr";
}

}  // namespace

int CFaxSender::SubCommand(BYTE sub, const BYTE* data, size_t size, BYTE& status) {
    std::vector<BYTE> packet(8 + size, 0);
    packet[7] = sub;
    if (size) std::memcpy(packet.data() + 8, data, size);
    BYTE reply[9] = {};
    const int r = services_.Transact(tvn::CMD_PC_FAX, packet.data(), packet.size(), reply, sizeof reply);
    status = (r != tvn::TX_OK || reply[7] != sub || reply[8] != 0) ? 1 : 0;
    return r;
}

int CFaxSender::Begin(BYTE& status) { return SubCommand(1, nullptr, 0, status); }

int CFaxSender::SetDestination(const std::string& name, const std::string& number, BYTE& status) {
    BYTE data[67] = {};
    data[0] = 1;
    std::memcpy(data + 1, name.data(), std::min<size_t>(name.size(), 20));
    std::memcpy(data + 21, number.data(), std::min<size_t>(number.size(), 46));
    return SubCommand(2, data, sizeof data, status);
}

int CFaxSender::SetOptions(bool fine, BYTE reserved, BYTE& status) {
    const BYTE data[2] = {BYTE(fine ? 1 : 0), reserved};
    return SubCommand(3, data, sizeof data, status);
}

int CFaxSender::StartPage(BYTE& status) { return SubCommand(4, nullptr, 0, status); }

int CFaxSender::ReadyForBlock(size_t size, BYTE& status) {
    const BYTE data[2] = {BYTE(size >> 8), BYTE(size)};
    return SubCommand(5, data, sizeof data, status);
}

int CFaxSender::SendBlock(const BYTE* data, size_t size, BYTE& status) {
    if (size > tvn::kFaxBlockSize) return 1;
    return SubCommand(6, data, size, status);
}

int CFaxSender::EndPage(bool morePages, BYTE& status) {
    const BYTE data[1] = {BYTE(morePages ? 1 : 0)};
    return SubCommand(7, data, sizeof data, status);
}

int CFaxSender::EndJob(BYTE reserved, BYTE& status) { return SubCommand(8, &reserved, 1, status); }

int CFaxSender::SendFile(const std::string& path, BYTE& status) {
    auto host = machine::hostPath(path);
    std::ifstream in(host ? *host : std::filesystem::path(), std::ios::binary);
    if (!host || !in) return 1;
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), {});
    int result = 0;
    for (size_t at = 0; at < bytes.size(); at += tvn::kFaxBlockSize) {
        const size_t n = std::min(tvn::kFaxBlockSize, bytes.size() - at);
        // The device may not be ready for the block yet: ask again for a while.
        const DWORD start = GetTickCount();
        result = ReadyForBlock(n, status);
        while (status && GetTickCount() - start < kReadyRetryMs) {
            Sleep(50);
            result = ReadyForBlock(n, status);
        }
        // A block the device never got ready for ends the page: the rest
        // of it would not decode without the missing bytes.
        if (status) return result != tvn::TX_OK ? result : 1;
        result = SendBlock(bytes.data() + at, n, status);
        if (status) return result != tvn::TX_OK ? result : 1;
    }
    return result;
}

CFaxSender::~CFaxSender() { DeletePages(); }

void CFaxSender::DeletePages() {
    for (const std::string& page : faxPages_) DeleteFileA(page.c_str());
    faxPages_.clear();
}

int CFaxSender::MakePages(const std::vector<std::string>& files, bool fine) {
    DeletePages();
    for (const std::string& file : files) {
        // The imaging library has said which file and why on the debugger output.
        auto picture = imaging::loadPicture(file);
        if (!picture) {
            DeletePages();
            return tvn::SPEEDSEND_PAGE_UNREADABLE;
        }
        const std::string faxPage = faxPagePath(file);
        faxPages_.push_back(faxPage);
        if (!imaging::saveFaxPage(*picture, faxPage, fine ? tvn::kFaxFineLines : tvn::kFaxNormalLines)) {
            DeletePages();
            return tvn::SPEEDSEND_FAX_NOT_SENT;
        }
    }
    return 0;
}

int CFaxSender::SendPages(int speedNumber, bool fine) {
    std::string name, number;
    if (speedNumber < 60) {
        DWORD type = 0;
        if (!CMFPServices::GetSpeedSendEntry(speedNumber, name, number, type, nullptr, nullptr)) number.clear();
        if (number.size() > 46) number.resize(46);
    } else {
        BYTE members[46] = {};
        CMFPServices::GetSpeedSendGroup(speedNumber, name, members);
        char text[16];
        std::snprintf(text, sizeof text, "S%d", speedNumber);
        number = text;
    }
    // Nothing to dial: no job is opened on the device.
    if (number.empty()) return tvn::SPEEDSEND_FAX_NOT_SENT;
    BYTE status = 0;
    // The first sub-command that fails ends the job on the device, and the
    // fax is not sent.
    auto fail = [&] {
        BYTE ignored = 0;
        EndJob(0, ignored);
        return tvn::SPEEDSEND_FAX_NOT_SENT;
    };
    Begin(status);
    if (status) return fail();
    SetDestination(name, number, status);
    if (status) return fail();
    SetOptions(fine, 0, status);
    if (status) return fail();
    for (size_t i = 0; i < faxPages_.size(); ++i) {
        StartPage(status);
        bool sent = !status && SendFile(faxPages_[i], status) == 0 && !status;
        if (sent) {
            EndPage(i + 1 < faxPages_.size(), status);
            sent = !status;
        }
        if (!sent) return fail();
    }
    EndJob(0, status);
    return status == 0 ? 0 : tvn::SPEEDSEND_FAX_NOT_SENT;
}

namespace {
// Whether every page file loads as a picture.
bool everyPageReads(const std::vector<std::string>& files) {
    for (const std::string& file : files)
        if (!imaging::loadPicture(file)) return false;
    return true;
}
}  // namespace

int CMFPServices::SpeedSendJob(int speedNumber, bool fine, const std::vector<std::string>& files) {
    std::vector<int> members;
    if (!ExpandSpeedSendIndex(speedNumber, members)) return tvn::SPEEDSEND_NO_ENTRY;
    if (speedNumber < 60) {
        // A number that is not an entry sends nothing.
        std::string name, address;
        DWORD type = 0;
        if (!GetSpeedSendEntry(speedNumber, name, address, type, nullptr, nullptr)) return tvn::SPEEDSEND_NO_ENTRY;
    }
    std::vector<std::string> mails;
    bool needFax = false;
    for (int member : members) {
        std::string name, address;
        DWORD type = 0;
        if (!GetSpeedSendEntry(member, name, address, type, nullptr, nullptr)) continue;
        if (type == 0) mails.push_back(address);
        else if (type == 1) needFax = true;
    }
    // Every page is read before anything goes out: a page that cannot be
    // read sends neither a mail nor any part of the fax, so the user can
    // send the whole again without anyone getting it twice.
    CFaxSender sender(*this);
    if (needFax) {
        const int made = sender.MakePages(files, fine);
        if (made != 0) return made;
    } else if (!mails.empty() && !everyPageReads(files)) {
        return tvn::SPEEDSEND_PAGE_UNREADABLE;
    }
    for (const std::string& address : mails) {
        CMapiMessage message;
        message.AddRecipient(address);
        message.SetSubject("Fax-to-Email");
        for (const std::string& file : files) message.AddAttachment(file);
        // A mail that fails is the mail client's to tell (it has, in
        // its own box); the fax still goes.
        message.Send(0);
    }
    return needFax ? sender.SendPages(speedNumber, fine) : 0;
}
