// The OCR program Readiris as the control centre drives it: the script
// commands it carries out and the text a page gives.
//
// Recognition is a stand-in: a page's text is one line that names the page
// file, its number among the pages this run of the program recognised and
// the size of its picture in pixels, so each page gives its own text and
// tests can tell pages apart; RTF output wraps the line in a one-paragraph
// RTF document. [SCAN] reads the picture of [INPUT] (BMP, TIFF or JPEG);
// [OCR] appends (or, without APPEND, writes) its text to the file of
// [OUTPUT] in the format of [FMTTEXT] (27 text, 28 RTF). Every command and
// its outcome goes to the status log of [STATUSFILELOG], those before it
// included, under a first line naming the program's process.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ocr {

constexpr char kServerClass[] = "IrisOcrServer";  // the conversation window's class
constexpr char kService[] = "IRIS";
constexpr char kTopic[] = "IOCR";
constexpr char kDefaultProgramPath[] = "C:\\Program Files\\Readiris\\Readiris.exe";
constexpr int kFormatText = 27;
constexpr int kFormatRtf = 28;

// Writes the App Paths entry ("...\App Paths\Readiris.exe", default value)
// through which the control centre finds the program.
bool registerProgram(const std::string& windowsPath = kDefaultProgramPath);

// The text line of a page ("Recognised page Dec_5_001.tif: page 1, 630 x
// 802 pixels" and CR LF), nullopt when the file holds no readable picture.
std::optional<std::string> pageText(const std::string& pageFile, int pageNumber);
// The line in the output format (kFormatText or kFormatRtf).
std::string formatText(const std::string& line, int format);

// Status log lines of a machine file ("" lines dropped).
std::vector<std::string> readStatusLog(const std::string& windowsPath);

class Script {
public:
    explicit Script(unsigned long processId);
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    // Carries out one command; false refuses it (unknown, malformed, or it failed).
    bool run(const std::string& command);
    // Notes a command refused or left unanswered without running it.
    void note(const std::string& command, const char* outcome);
    bool ended() const { return ended_; }
    int pagesRecognised() const { return pages_; }

private:
    void log(const std::string& line);

    std::string input_, output_, logPath_;
    bool append_ = false;
    int format_ = kFormatText;
    int language_ = 1;
    bool pictureRead_ = false;
    int width_ = 0, height_ = 0;
    int pages_ = 0;
    bool ended_ = false;
    std::vector<std::string> pendingLog_;
};

}  // namespace ocr
