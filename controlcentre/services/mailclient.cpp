// The mail client. Each message object holds its own reference on the
// mail library, so a message still alive never calls into a freed one.
#include "controlcentre/services/mailclient.h"

#include <cstring>
#include <new>

#include "controlcentre/services/waitcursor.h"
#include "platform/base/module.h"
#include "platform/framework/afx.h"
#include "platform/framework/mouse.h"
#include "platform/window/window.h"

namespace {
// Returns a heap copy that includes the terminator, or nullptr when allocation fails. The caller
// owns the copy and frees it with delete[].
char* copyText(const std::string& text) {
    char* p = new (std::nothrow) char[text.size() + 1];
    if (p) std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}
}  // namespace

CMapiMessage::CMapiMessage() {
    module_ = LoadLibraryA("MAPI32.DLL");
    if (!module_) {
        framework::AfxMessageBox("Unable to load mail system support.");
        m_state = NoLibrary;
        return;
    }
    sendMail_ = procAs<MAPISendMailFn>(module_, "MAPISendMail");
    sendDocuments_ = procAs<MAPISendDocumentsFn>(module_, "MAPISendDocuments");
    if (!sendMail_ || !sendDocuments_) {
        framework::AfxMessageBox("Mail system DLL is invalid.");
        m_state = BadLibrary;
        // Clearing sendMail_ marks the object unusable, because Send checks only this pointer.
        // Both a missing library and one lacking either entry point end up there.
        sendMail_ = nullptr;
    }
}

CMapiMessage::~CMapiMessage() {
    FreeLists();
    if (module_) FreeLibrary(module_);
}

bool CMapiMessage::AddRecipient(const std::string& address) {
    char* name = copyText(address);
    if (!name) {
        m_state = NoRecipientMemory;
        return false;
    }
    try {
        // If push_back fails, the copied name is released here, since FreeLists frees only the
        // names already in the list.
        recipients_.push_back(MapiRecipDesc{0, MAPI_TO, name, nullptr, 0, nullptr});
    } catch (const std::bad_alloc&) {
        delete[] name;
        m_state = NoRecipientMemory;
        return false;
    }
    return true;
}

bool CMapiMessage::AddAttachment(const std::string& path, const char* displayName) {
    char* p = copyText(path);
    char* n = displayName ? copyText(displayName) : nullptr;
    // A null displayName is allowed and is stored as nullptr; only a requested copy that failed
    // counts as an error.
    if (!p || (displayName && !n)) {
        delete[] p;
        delete[] n;
        m_state = NoAttachmentMemory;
        return false;
    }
    try {
        files_.push_back(MapiFileDesc{0, 0, 0, p, n, nullptr});
    } catch (const std::bad_alloc&) {
        delete[] p;
        delete[] n;
        m_state = NoAttachmentMemory;
        return false;
    }
    return true;
}

// Every string in the lists came from copyText, so delete[] matches it. The message's counts and
// pointers are reset as well, because they point into the vectors being cleared.
void CMapiMessage::FreeLists() {
    for (auto& r : recipients_) delete[] r.lpszName;
    for (auto& f : files_) {
        delete[] f.lpszPathName;
        delete[] f.lpszFileName;
    }
    recipients_.clear();
    files_.clear();
    m_message.nRecipCount = 0;
    m_message.lpRecips = nullptr;
    m_message.nFileCount = 0;
    m_message.lpFiles = nullptr;
}

bool CMapiMessage::Send(FLAGS flags) {
    // Without a valid library the message box has been shown already.
    if (!sendMail_) {
        FreeLists();
        return false;
    }
    ULONG result;
    {
        WaitCursorScope wait;
        // Each attachment sits on a space of its own after the text.
        const size_t textLength = m_body.size();
        // For example, a 10-character body with two attachments gains two spaces, and the files
        // get positions 10 and 11.
        for (size_t i = 0; i < files_.size(); ++i) {
            m_body += ' ';
            files_[i].nPosition = ULONG(textLength + i);
        }
        // The pointer refers into m_body, so the body must not change until the send call returns.
        m_message.lpszNoteText = m_body.data();
        m_message.nRecipCount = ULONG(recipients_.size());
        m_message.lpRecips = recipients_.empty() ? nullptr : recipients_.data();
        m_message.nFileCount = ULONG(files_.size());
        m_message.lpFiles = files_.empty() ? nullptr : files_.data();

        framework::CWinApp* app = framework::AfxGetApp();
        HWND top = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : 0;
        // While the mail library runs its own dialogs, the main window is disabled and holds the
        // mouse capture, and afterwards it is enabled and activated again. With no main window,
        // the call gets handle 0 and these steps are skipped.
        if (top) {
            EnableWindow(top, FALSE);
            SetCapture(top);
            SetFocus(0);
        }
        result = sendMail_(0, top, &m_message, flags | MAPI_LOGON_UI, 0);
        if (top) {
            ReleaseCapture();
            EnableWindow(top, TRUE);
            SetActiveWindow(top);
        }
        // The text pointer is cleared and the lists are freed before any result is checked, so
        // every send, successful or not, leaves an empty message ready for new recipients.
        m_message.lpszNoteText = nullptr;
        FreeLists();
    }
    // A user cancel and a failed logon return true without an error box; any other failure code
    // shows the box and returns false.
    if (result == SUCCESS_SUCCESS || result == MAPI_USER_ABORT || result == MAPI_E_LOGIN_FAILURE) return true;
    framework::AfxMessageBox("Send Mail failed to send message.");
    return false;
}
