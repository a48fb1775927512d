/*
 * Carries out Readiris script commands one at a time and writes the recognised text and a status
 * log. run splits each command into its bracketed name and parenthesised arguments and checks the
 * arguments. It then updates the Script's state: [INPUT] and [SCAN] choose and read the page
 * picture, [OUTPUT] and [FMTTEXT] set where and how [OCR] writes, and [OCR] writes one line per
 * page and counts it. Every command ends in note, which logs it with its outcome. log keeps lines
 * pending until [STATUSFILELOG] names a file whose host path exists, then writes them all.
 */
#include "outside/ocr/script.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/machine.h"
#include "platform/imaging/dib.h"
#include "platform/registry/registry.h"

namespace ocr {

namespace {

constexpr char kAppPathKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Readiris.exe";

std::string baseName(const std::string& path) {
    const size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// pageLine("C:\in\a.bmp", 2, 640, 480) gives "Recognised page a.bmp: page 2, 640 x 480 pixels" and
// CR LF.
std::string pageLine(const std::string& pageFile, int pageNumber, int width, int height) {
    return "Recognised page " + baseName(pageFile) + ": page " + std::to_string(pageNumber) + ", " +
           std::to_string(width) + " x " + std::to_string(height) + " pixels\r\n";
}

// "[NAME](arguments)" -> name "[NAME]" and the arguments; a command
// without arguments has none. False when the text is not of that form.
bool splitCommand(const std::string& command, std::string& name, std::string& arguments, bool& hasArguments) {
    // The name must start with '[' and end at the first ']' with at least one character between
    // them, so "[]" and "[](x)" are rejected and "[OCR]" has no arguments.
    if (command.size() < 3 || command.front() != '[') return false;
    const size_t close = command.find(']');
    if (close == std::string::npos || close < 2) return false;
    name = command.substr(0, close + 1);
    const std::string rest = command.substr(close + 1);
    hasArguments = !rest.empty();
    if (!hasArguments) return true;
    // Everything after the ']' must be wrapped whole in parentheses: "[INPUT]()" passes with empty
    // arguments, while "[INPUT]x" fails.
    if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return false;
    arguments = rest.substr(1, rest.size() - 2);
    return true;
}

bool isSwitch(const std::string& a) { return a == "ON" || a == "OFF"; }

// A whole non-negative decimal number of at most 9 digits.
std::optional<int> number(const std::string& text) {
    // Nine digits at most keeps atoi within int, so "999999999" is the largest value accepted;
    // signs, spaces and "" are rejected.
    if (text.empty() || text.size() > 9) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    return std::atoi(text.c_str());
}

}  // namespace

bool registerProgram(const std::string& windowsPath) {
    HKEY key = 0;
    // The key is created if it is missing and opened if it is present.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAppPathKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The size counts the terminating zero, as REG_SZ data needs.
    const LONG r = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(windowsPath.c_str()),
                                  static_cast<DWORD>(windowsPath.size() + 1));
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

std::optional<std::string> pageText(const std::string& pageFile, int pageNumber) {
    auto picture = imaging::loadPicture(pageFile);
    if (!picture) return std::nullopt;
    return pageLine(pageFile, pageNumber, picture->width, picture->height);
}

std::string formatText(const std::string& line, int format) {
    // Any format other than kFormatRtf is returned unchanged as text.
    if (format != kFormatRtf) return line;
    std::string body = line;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
    std::string escaped;
    for (char c : body) {
        if (c == '\\' || c == '{' || c == '}') escaped += '\\';
        escaped += c;
    }
    return "{\\rtf1\\ansi " + escaped + "\\par}\r\n";
}

std::vector<std::string> readStatusLog(const std::string& windowsPath) {
    std::vector<std::string> lines;
    auto host = machine::hostPath(windowsPath);
    if (!host) return lines;
    std::ifstream in(*host, std::ios::binary);
    std::string line;
    // A CR before LF is removed and empty lines are skipped, so lines logged with CR LF read back
    // unchanged; a missing file gives an empty list.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

Script::Script(unsigned long processId) { log("Readiris process " + std::to_string(processId)); }

Script::~Script() { log("Readiris ended"); }

void Script::log(const std::string& line) {
    // Lines wait in pendingLog_ until a log path is known and the file opens; then every pending
    // line is appended in order and the list is cleared, so the process line and commands from
    // before [STATUSFILELOG] reach the file. If opening fails, the lines stay pending for the next
    // call.
    pendingLog_.push_back(line);
    if (logPath_.empty()) return;
    auto host = machine::hostPath(logPath_);
    if (!host) return;
    std::error_code ec;
    std::filesystem::create_directories(host->parent_path(), ec);
    std::ofstream out(*host, std::ios::binary | std::ios::app);
    if (!out) return;
    for (const std::string& l : pendingLog_) out << l << "\r\n";
    pendingLog_.clear();
}

void Script::note(const std::string& command, const char* outcome) {
    // One line per command, whatever the command holds.
    std::string shown = command;
    // Replacing CR, LF, tab and zero with spaces keeps one log line per command, with the tab as
    // the only separator before the outcome.
    for (char& c : shown)
        if (c == '\r' || c == '\n' || c == '\t' || c == '\0') c = ' ';
    log(shown + "\t" + outcome);
}

bool Script::run(const std::string& command) {
    std::string name, a;
    bool hasArguments = false;
    bool ok = splitCommand(command, name, a, hasArguments);
    if (ok) {
        if (name == "[LANGUAGE_OCR]") {
            auto n = hasArguments ? number(a) : std::nullopt;
            ok = n.has_value();
            if (ok) language_ = *n;
        } else if (name == "[FMTTEXT]") {
            // "format,option,option": the format decides text or RTF.
            const size_t comma = a.find(',');
            // Only the part before the first comma is checked: "28,0,1" chooses RTF, while "29" or
            // "27x" is refused; with no comma, npos takes the whole text.
            auto f = hasArguments ? number(a.substr(0, comma)) : std::nullopt;
            ok = f && (*f == kFormatText || *f == kFormatRtf);
            if (ok) format_ = *f;
        } else if (name == "[OUTPUT]") {
            // "path" or "path,APPEND" (a path may hold commas itself).
            const size_t comma = a.rfind(',');
            std::string path = a, mode;
            // Only a final ",APPEND" is split off, so "C:\a,b.txt" stays whole and
            // "C:\a,b.txt,APPEND" gives the path "C:\a,b.txt".
            if (comma != std::string::npos && a.substr(comma + 1) == "APPEND") {
                path = a.substr(0, comma);
                mode = "APPEND";
            }
            ok = hasArguments && !path.empty();
            if (ok) {
                output_ = path;
                append_ = mode == "APPEND";
            }
        } else if (name == "[PAGEANALYSIS]" || name == "[INTERLEARN]" || name == "[DISABLEWNGNOWINDOW]") {
            ok = hasArguments && isSwitch(a);
        } else if (name == "[STATUSFILELOG]") {
            // The path needs a host form, or the log could never be written; because note runs
            // after this, the pending lines, this command included, go to the new file at once.
            ok = hasArguments && !a.empty() && machine::hostPath(a).has_value();
            if (ok) logPath_ = a;
        } else if (name == "[INPUT]") {
            ok = hasArguments && !a.empty();
            if (ok) {
                input_ = a;
                // A new input clears pictureRead_, so [OCR] needs a [SCAN] after each [INPUT].
                pictureRead_ = false;
            }
        } else if (name == "[SCAN]") {
            // [SCAN] takes no arguments and needs an input; a failed read also clears
            // pictureRead_, so an earlier scan no longer counts.
            auto picture = hasArguments || input_.empty() ? std::nullopt : imaging::loadPicture(input_);
            ok = picture.has_value();
            pictureRead_ = ok;
            if (ok) {
                width_ = picture->width;
                height_ = picture->height;
            }
        } else if (name == "[OCR]") {
            auto host = output_.empty() ? std::nullopt : machine::hostPath(output_);
            // The page number is pages_ + 1 and pages_ grows only when the write succeeds, so a
            // failed [OCR] does not advance the numbering.
            ok = !hasArguments && pictureRead_ && host.has_value();
            if (ok) {
                std::ofstream out(*host, append_ ? std::ios::binary | std::ios::app : std::ios::binary);
                out << formatText(pageLine(input_, pages_ + 1, width_, height_), format_);
                out.flush();
                ok = bool(out);
                if (ok) ++pages_;
            }
        } else if (name == "[ENDAPPLICATION]") {
            ok = !hasArguments;
            // Only a well-formed [ENDAPPLICATION] sets ended_; "[ENDAPPLICATION](x)" is refused
            // and the program keeps running.
            ended_ = ok;
        } else {
            // Unknown names are refused, and malformed commands already failed in splitCommand.
            ok = false;
        }
    }
    note(command, ok ? "OK" : "REFUSED");
    return ok;
}

}  // namespace ocr
