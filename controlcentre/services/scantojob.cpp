// The Scan To job: pages scanned into the user folder, turned into text
// when asked, then handed to their destination (the folder, an e-mail the
// user addresses, or a program of the Scan To menu).
#include <algorithm>
#include <fstream>
#include <sstream>

#include "controlcentre/services/mailclient.h"
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/ocrclient.h"
#include "controlcentre/services/scanfiles.h"
#include "platform/base/machine.h"
#include "platform/files/fileapi.h"
#include "platform/ipc/process.h"

namespace {

std::string readText(const std::string& machinePath) {
    auto host = machine::hostPath(machinePath);
    if (!host) return {};
    std::ifstream in(*host, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The path without the extension of its last part.
std::string withoutExtension(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

}  // namespace

int CMFPServices::ScanToJob(int destination, int fileType, int scanMode, int contrastIndex, int quality, int* count,
                            std::vector<std::string>* files) {
    const bool text = fileType == tvn::FILETYPE_TXT || fileType == tvn::FILETYPE_RTF;
    std::vector<std::string> pages;
    int pageCount = tvn::kScanPageLimit;
    const int result = ScanToFiles(text ? tvn::FILETYPE_TIF : fileType, text ? 1 : scanMode, contrastIndex, quality,
                                   &pageCount, &pages);
    if (count) *count = result == 0 ? pageCount : 0;
    if (files) *files = pages;
    if (result != 0 || pageCount == 0) return result;

    std::vector<std::string> jobFiles = pages;
    if (text) {
        COCRClient ocr;
        const std::string base = withoutExtension(pages.front());
        std::vector<std::string> outputs;
        int code = 0;
        for (const std::string& page : pages) {
            std::string output = base;
            code = ocr.Recognize(page, output, fileType);
            if (std::find(outputs.begin(), outputs.end(), output) == outputs.end()) outputs.push_back(output);
            if (code != 0) break;
        }
        if (code != 0) {
            ocr.Close();
            // The text recognised so far is cut short: it goes, and the
            // pages stay for another try.
            for (const std::string& output : outputs) DeleteFileA(output.c_str());
            return code;
        }
        if (!files)
            for (const std::string& page : pages) DeleteFileA(page.c_str());
        jobFiles = outputs;
        ocr.Close();
    }

    if (destination == tvn::SCANTO_EMAIL) {
        CMapiMessage message;
        for (const std::string& file : jobFiles) {
            if (fileType == tvn::FILETYPE_TXT) message.m_body += readText(file);
            else message.AddAttachment(file);
        }
        if (!message.Send(MAPI_DIALOG)) return tvn::SCANTO_MAIL_NOT_SENT;
    } else if (destination > tvn::SCANTO_EMAIL && destination <= tvn::SCANTO_LAST_APPLICATION) {
        tvn::ScanToMenuEntry entry;
        if (GetScanToEntry(entry, destination) == 0 && !entry.Application.empty()) {
            // The program and every file are quoted; a quote inside a path
            // (no machine path holds one) cannot end the quoting early.
            auto quoted = [](std::string s) {
                s.erase(std::remove(s.begin(), s.end(), '"'), s.end());
                return std::string(1, '"').append(s).append(1, '"');
            };
            std::string commandLine = quoted(entry.Application);
            for (const std::string& file : jobFiles) commandLine.append(1, ' ').append(quoted(file));
            if (!RunProgram(commandLine, entry.Application, SW_SHOWNORMAL)) return tvn::SCANTO_PROGRAM_NOT_STARTED;
        }
    }
    return 0;
}
