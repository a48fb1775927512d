// The mail system's Simple MAPI: every message sent becomes one MIME file
// in the machine's outbox folder ("outbox/0001.eml", "0002.eml", ...).
#include "platform/mapi/mapi.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/hostfile.h"
#include "platform/base/machine.h"

namespace {

// Header texts never carry line breaks: a subject or address with one
// would otherwise add headers of its own to the message.
std::string headerText(const char* text) {
    std::string out;
    // A null text gives an empty string, and each CR or LF becomes one space, so "a\r\nb" becomes
    // "a  b".
    for (const char* p = text; p && *p; ++p) out += (*p == '\r' || *p == '\n') ? ' ' : *p;
    return out;
}

std::string base64(const std::vector<char>& data) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t line = 0;
    // Each group of 3 input bytes becomes 4 characters, and a last group of 1 or 2 bytes is
    // padded: 2 bytes give 3 characters and one '='. Empty data gives an empty string with no line
    // end.
    for (size_t i = 0; i < data.size(); i += 3) {
        unsigned v = unsigned(BYTE(data[i])) << 16;
        if (i + 1 < data.size()) v |= unsigned(BYTE(data[i + 1])) << 8;
        if (i + 2 < data.size()) v |= unsigned(BYTE(data[i + 2]));
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < data.size() ? table[(v >> 6) & 63] : '=';
        out += i + 2 < data.size() ? table[v & 63] : '=';
        if (++line == 19) {  // 76 characters a line
            out += "\r\n";
            line = 0;
        }
    }
    // Ends a short last line, so for any non-empty data the boundary line that follows starts on a
    // line of its own.
    if (line) out += "\r\n";
    return out;
}

// The last part of a machine path.
std::string baseName(const std::string& path) {
    // A colon counts as a separator too: "C:\docs\a.txt" and "C:a.txt" both give "a.txt", and a
    // path ending in a separator gives an empty name.
    size_t at = path.find_last_of("\\/:");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// Body lines end with CR LF; a line of a single "." stays data.
std::string bodyText(const char* text) {
    std::string out;
    for (const char* p = text; p && *p; ++p) {
        // A CR is dropped and each LF becomes CR LF, so "\n" and "\r\n" line ends both come out as
        // CR LF, and a lone CR vanishes.
        if (*p == '\r') continue;
        if (*p == '\n') out += "\r\n";
        else out += *p;
    }
    return out;
}

// The outbox's next free message name; nullopt when the outbox is no
// folder (a file stands in its place, or it cannot be made).
std::optional<std::filesystem::path> nextOutboxFile() {
    auto folder = machine::rootFolder("outbox");
    std::error_code ec;
    // A folder that is absent, or a file in its place, ends the search at once.
    if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
    // Takes the lowest free number, so a gap left by a removed message is reused. A name whose
    // existence check errors is skipped, and once 0001 to 9999 all exist there is no name.
    for (int n = 1; n <= 9999; ++n) {
        char name[16];
        snprintf(name, sizeof name, "%04d.eml", n);
        auto p = folder / name;
        if (!std::filesystem::exists(p, ec) && !ec) return p;
    }
    return std::nullopt;
}

}  // namespace

// The whole message is built in memory before the outbox is touched, so a recipient, dialog or
// attachment error returns without writing a file. The session, window and reserved arguments are
// not used.
MAPI_EXPORT ULONG MAPISendMail(LHANDLE, ULONG_PTR, MapiMessage* message, FLAGS flags, ULONG) {
    if (!message) return MAPI_E_FAILURE;
    std::vector<std::string> to;
    for (ULONG i = 0; i < message->nRecipCount; ++i) {
        // A null recipient array is an error only when the count is non-zero.
        if (!message->lpRecips) return MAPI_E_FAILURE;
        const MapiRecipDesc& r = message->lpRecips[i];
        // The address falls back to the display name, and recipients with neither are dropped.
        // Every recipient class lands in the one To header.
        const char* address = r.lpszAddress ? r.lpszAddress : r.lpszName;
        if (address && *address) to.push_back(headerText(address));
    }
    // With the dialog, the MailDialog setting decides before any attachment is read: "cancel"
    // aborts and anything else sends. MailDialogTo is used only when no recipient survived.
    if (flags & MAPI_DIALOG) {
        if (machine::setting("MailDialog", "send") == "cancel") return MAPI_USER_ABORT;
        if (to.empty()) to.push_back(headerText(machine::setting("MailDialogTo", "user@example.com").c_str()));
    }
    if (to.empty()) return MAPI_E_NO_RECIPIENTS;

    struct Attachment {
        std::string name;
        std::vector<char> data;
    };
    std::vector<Attachment> files;
    for (ULONG i = 0; i < message->nFileCount; ++i) {
        // A null file array or path fails the whole message. A path with no host mapping is "not
        // found", while a mapped path that is no regular file is an "open failure".
        if (!message->lpFiles || !message->lpFiles[i].lpszPathName) return MAPI_E_ATTACHMENT_NOT_FOUND;
        const MapiFileDesc& f = message->lpFiles[i];
        auto host = machine::hostPath(f.lpszPathName);
        if (!host) return MAPI_E_ATTACHMENT_NOT_FOUND;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*host, ec)) return MAPI_E_ATTACHMENT_OPEN_FAILURE;
        std::ifstream in(*host, std::ios::binary);
        if (!in) return MAPI_E_ATTACHMENT_OPEN_FAILURE;
        Attachment a;
        // The shown name is lpszFileName when it is non-empty, else the last part of the path.
        a.name = headerText(f.lpszFileName && *f.lpszFileName ? f.lpszFileName : baseName(f.lpszPathName).c_str());
        // Reads the whole file into memory, so the message is complete before anything is written.
        a.data.assign(std::istreambuf_iterator<char>(in), {});
        files.push_back(std::move(a));
    }

    std::ostringstream m;
    m << "From: K3820 User <user@localhost>\r\n";
    m << "To: ";
    // All recipients are joined with ", " on one To line.
    for (size_t i = 0; i < to.size(); ++i) m << (i ? ", " : "") << to[i];
    m << "\r\nSubject: " << headerText(message->lpszSubject) << "\r\nMIME-Version: 1.0\r\n";
    const std::string boundary = "=_K3820_part_boundary";
    const std::string body = bodyText(message->lpszNoteText);
    // Without attachments the message is a single plain-text part. Otherwise the text becomes the
    // first part of a multipart/mixed body.
    if (files.empty()) {
        m << "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" << body << "\r\n";
    } else {
        m << "Content-Type: multipart/mixed; boundary=\"" << boundary << "\"\r\n\r\n";
        m << "--" << boundary << "\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n"
          << "Content-Transfer-Encoding: 8bit\r\n\r\n" << body << "\r\n";
        for (const auto& a : files) {
            std::string quoted;
            // Double quotes and backslashes become '_' so a name cannot end the quoted parameter
            // early: a"b.txt is named a_b.txt.
            for (char c : a.name) quoted += (c == '"' || c == '\\') ? '_' : c;
            m << "--" << boundary << "\r\nContent-Type: application/octet-stream; name=\"" << quoted << "\"\r\n"
              << "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" << quoted
              << "\"\r\n\r\n" << base64(a.data);
        }
        // The closing boundary carries the trailing "--".
        m << "--" << boundary << "--\r\n";
    }
    // The message reaches the outbox whole or not at all.
    auto file = nextOutboxFile();
    if (!file) return MAPI_E_FAILURE;
    DWORD error = hostfile::replaceWhole(*file, m.str());
    // Disk full keeps its own code, and every other write error is a general failure.
    if (error == ERROR_DISK_FULL) return MAPI_E_DISK_FULL;
    return error == ERROR_SUCCESS ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}

MAPI_EXPORT ULONG MAPISendDocuments(ULONG_PTR uiParam, LPSTR delimiters, LPSTR paths, LPSTR names, ULONG) {
    // Only the first delimiter character splits. Names may be null, and then every attachment is
    // named from its path.
    if (!paths || !delimiters || !*delimiters) return MAPI_E_FAILURE;
    std::vector<std::string> pathList, nameList;
    // Every delimiter ends an item, so "a;b;" gives three items with the last one empty, while a
    // null text gives none.
    auto split = [&](const char* text, std::vector<std::string>& out) {
        std::string cur;
        for (const char* p = text; p && *p; ++p) {
            if (*p == delimiters[0]) {
                out.push_back(cur);
                cur.clear();
            } else cur += *p;
        }
        if (text) out.push_back(cur);
    };
    split(paths, pathList);
    split(names, nameList);
    // One attachment per path. A shorter name list leaves the rest named from their paths, and
    // extra names are ignored.
    std::vector<MapiFileDesc> files(pathList.size());
    for (size_t i = 0; i < files.size(); ++i) {
        // The descriptors point into pathList and nameList, which stay alive until MAPISendMail
        // below returns.
        files[i] = MapiFileDesc{0, 0, ULONG(-1), pathList[i].data(),
                                i < nameList.size() ? nameList[i].data() : nullptr, nullptr};
    }
    MapiMessage msg{};
    // A writable empty string is needed, since the message fields are LPSTR.
    char empty[] = "";
    msg.lpszSubject = empty;
    msg.lpszNoteText = empty;
    msg.nFileCount = ULONG(files.size());
    msg.lpFiles = files.data();
    // Always sent with MAPI_DIALOG and no recipients, so MailDialog can cancel and MailDialogTo
    // becomes the only recipient.
    return MAPISendMail(0, uiParam, &msg, MAPI_DIALOG, 0);
}
