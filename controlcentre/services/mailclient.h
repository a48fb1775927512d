// One e-mail through the mail system's Simple MAPI ("MAPI32.DLL", loaded at
// run time): recipients, attachments, subject and body, sent with or
// without the mail system's addressing dialog.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/mapi/mapi.h"

namespace tvn {
constexpr UINT IDS_NO_MAIL_LIBRARY = 61840;   // "Unable to load mail system support."
constexpr UINT IDS_BAD_MAIL_LIBRARY = 61841;  // "Mail system DLL is invalid."
constexpr UINT IDS_SEND_MAIL_FAILED = 61842;  // "Send Mail failed to send message."
}  // namespace tvn

class CMapiMessage {
public:
    enum State : int { Ready = 0, NoLibrary = 1, BadLibrary = 2, NoRecipientMemory = 3, NoAttachmentMemory = 5 };

    CMapiMessage();
    ~CMapiMessage();
    CMapiMessage(const CMapiMessage&) = delete;
    CMapiMessage& operator=(const CMapiMessage&) = delete;

    bool AddRecipient(const std::string& address);
    bool AddAttachment(const std::string& path, const char* displayName = nullptr);
    // flags: MAPI_DIALOG (the user addresses the message) or 0.
    bool Send(FLAGS flags);

    MapiMessage m_message{};
    int m_state = Ready;
    std::string m_body;
    // The caller keeps the subject alive until Send.
    void SetSubject(const char* subject) { m_message.lpszSubject = const_cast<char*>(subject); }

private:
    void FreeLists();
    MAPISendMailFn sendMail_ = nullptr;
    MAPISendDocumentsFn sendDocuments_ = nullptr;
    std::vector<MapiRecipDesc> recipients_;
    std::vector<MapiFileDesc> files_;
    HMODULE module_ = 0;  // this object's reference on the library
};
