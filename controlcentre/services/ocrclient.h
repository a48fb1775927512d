// The OCR client: a hidden window that holds a DDE conversation (service
// "IRIS", topic "IOCR") with the OCR program Readiris and has it turn page
// files into text. An OCR program that already runs is used and left
// running; one this client started is told to end and then terminated.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "platform/framework/afx.h"

namespace tvn {
constexpr UINT IDS_OCR_APP_PATH = 525;  // "Software\Microsoft\Windows\CurrentVersion\App Paths\Readiris.exe"
constexpr UINT IDS_OCR_SWITCH = 526;    // "-nologo"

// Recognition results besides 0 and the failing script step (1 to 10).
constexpr int OCR_NOT_ACKNOWLEDGED = 11;
constexpr int OCR_NOT_CONNECTED = 12;
constexpr int OCR_BAD_ARGUMENT = 13;
constexpr int FILETYPE_TXT = 3;
constexpr int FILETYPE_RTF = 4;
}  // namespace tvn

class COCRClient : public framework::CWnd {
public:
    COCRClient();
    ~COCRClient() override;

    void Connect();
    // Starts the program hidden (whatever `show` asks) and waits until its
    // conversation window exists; false when it could not be started or
    // ended before showing one.
    bool StartOCRProgram(const std::string& commandLine, int show);
    int Execute(const std::string& command, DWORD timeout);
    // outputPath is completed in place (the file the text goes to).
    int Recognize(const std::string& pageFile, std::string& outputPath, int fileType);
    int RunScript(const std::string& pageFile, const std::string& outputPath, int fileType);
    void Close();

    bool IsConnected() const { return m_connected != 0; }
    bool StartedProgram() const { return m_started != 0; }
    HWND ServerWindow() const { return m_server; }

    // The output path a page file gives (empty output path or one without ".").
    static std::string CompleteOutputPath(const std::string& pageFile, const std::string& outputPath, int fileType);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnAck(HWND sender, LPARAM atoms);

    BYTE m_searching = 0;
    BYTE m_connected = 0;
    HWND m_server = 0;
    BYTE m_started = 0;
    HANDLE m_process = 0;
    HANDLE m_thread = 0;
};
