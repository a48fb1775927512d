// The mail system's Simple MAPI, loaded by name as its clients load it:
// each message sent is one MIME file in the machine's outbox, header texts
// cannot add headers, and every failure answers its code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/faults.h"
#include "platform/base/hostfile.h"
#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/mapi/mapi.h"
#include "tests/support/mail.h"
#include "tests/support/testroot.h"

namespace {

// Each test gets a fresh TestRoot, loads MAPI32.DLL by name and looks up MAPISendMail and
// MAPISendDocuments through procAs, as a client would. outbox() then reads back the messages the
// sends left under that root.
class SimpleMapi : public ::testing::Test {
protected:
    void SetUp() override {
        lib = LoadLibraryA("MAPI32.DLL");
        // A fatal assertion in SetUp skips the test body, so a missing library or entry point
        // fails the test before any call is made through a null pointer.
        ASSERT_TRUE(lib);
        sendMail = procAs<MAPISendMailFn>(lib, "MAPISendMail");
        sendDocuments = procAs<MAPISendDocumentsFn>(lib, "MAPISendDocuments");
        ASSERT_TRUE(sendMail && sendDocuments);
        // The tests attach these as c:\pics\one.jpg and c:\pics\two.jpg, so the drive paths they
        // pass name files under root.path().
        writeFile("pics/one.jpg", "JPEG-ONE");
        writeFile("pics/two.jpg", "JPEG-TWO");
    }
    void TearDown() override {
        // lib stays 0 when LoadLibraryA failed, so FreeLibrary is only called for a module that
        // was loaded.
        if (lib) FreeLibrary(lib);
    }
    void writeFile(const std::string& rel, const std::string& data) { writeDriveFile(root.path(), rel, data); }
    std::vector<std::string> outbox() { return outboxMessages(root.path()); }
    TestRoot root;
    HMODULE lib = 0;
    MAPISendMailFn sendMail = nullptr;
    MAPISendDocumentsFn sendDocuments = nullptr;
};

TEST_F(SimpleMapi, AMessageSentIsOneMimeFileWithItsAttachments) {
    // The subject, the address and the body carry line breaks that would start an extra header.
    // The checks below expect them to come out as spaces in the headers and as CRLF lines in the
    // body.
    char subject[] = "Pages\r\nBcc: thief@example.com";
    char body[] = "first line\nsecond line";
    char address[] = "someone@example.com\nBcc: other@example.com";
    char path[] = "c:\\pics\\one.jpg";
    char name[] = "second.jpg";
    // The recipient's name field is null, so the To header below shows only the address text.
    MapiRecipDesc to{0, MAPI_TO, nullptr, address, 0, nullptr};
    // A position of ULONG(-1) keeps the attachment out of the body text. The file name given here,
    // not the path's own name, becomes the part's filename.
    MapiFileDesc file{0, 0, ULONG(-1), path, name, nullptr};
    MapiMessage m{};
    m.lpszSubject = subject;
    m.lpszNoteText = body;
    m.nRecipCount = 1;
    m.lpRecips = &to;
    m.nFileCount = 1;
    m.lpFiles = &file;
    // Session, UI parameter, flags and reserved are all 0, so MAPI_DIALOG is not set and no dialog
    // is asked for.
    ASSERT_EQ(sendMail(0, 0, &m, 0, 0), SUCCESS_SUCCESS);
    auto mails = outbox();
    ASSERT_EQ(mails.size(), 1u);
    const std::string& mail = mails[0];
    // A bare LF in a header text became one space and a CRLF pair became two, so each Bcc stays
    // inside the To or Subject value. The next check finds no line anywhere that starts with Bcc:.
    EXPECT_NE(mail.find("To: someone@example.com Bcc: other@example.com\r\n"), std::string::npos);
    EXPECT_NE(mail.find("Subject: Pages  Bcc: thief@example.com\r\n"), std::string::npos);
    EXPECT_EQ(mail.find("\nBcc:"), std::string::npos);
    // The body follows the blank line that ends the headers, with its bare LF turned into CRLF.
    EXPECT_NE(mail.find("\r\n\r\nfirst line\r\nsecond line\r\n"), std::string::npos);
    EXPECT_NE(mail.find("filename=\"second.jpg\""), std::string::npos);
    EXPECT_NE(mail.find("SlBFRy1PTkU="), std::string::npos);  // "JPEG-ONE"

    // The documents call addresses through the dialog, which the user sends
    // to the address the machine gives.
    char delimiters[] = ";";
    char paths[] = "c:\\pics\\one.jpg;c:\\pics\\two.jpg";
    char names[] = "a.jpg;b.jpg";
    // paths and names are lists split on the delimiter string, and name i labels file i.
    ASSERT_EQ(sendDocuments(0, delimiters, paths, names, 0), SUCCESS_SUCCESS);
    mails = outbox();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_NE(mails[1].find("To: user@example.com\r\n"), std::string::npos);
    EXPECT_NE(mails[1].find("filename=\"a.jpg\""), std::string::npos);
    EXPECT_NE(mails[1].find("filename=\"b.jpg\""), std::string::npos);
    EXPECT_NE(mails[1].find("SlBFRy1UV08="), std::string::npos);  // "JPEG-TWO"
}

// Every case builds a fresh message. MailDialog sets the answer the dialog gives, which matters
// only for the case that passes MAPI_DIALOG.
TEST_F(SimpleMapi, EachFailureAnswersItsCodeAndSendsNothing) {
    struct Case {
        const char* what;
        const char* recipient;  // nullptr: none
        const char* attachment;  // nullptr: none
        FLAGS flags;
        const char* dialog;
        ULONG expected;
    } cases[] = {
        {"no recipient", nullptr, nullptr, 0, "send", MAPI_E_NO_RECIPIENTS},
        {"missing attachment", "a@example.com", "c:\\nowhere\\missing.jpg", 0, "send", MAPI_E_ATTACHMENT_OPEN_FAILURE},
        {"attachment outside the machine", "a@example.com", "c:\\..\\..\\etc\\passwd", 0, "send",
         MAPI_E_ATTACHMENT_NOT_FOUND},
        {"dialog cancelled", "a@example.com", nullptr, MAPI_DIALOG, "cancel", MAPI_USER_ABORT},
    };
    // The path that climbs above drive c is answered MAPI_E_ATTACHMENT_NOT_FOUND. That differs
    // from the open failure of a missing file inside the drive.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine::setSetting("MailDialog", c.dialog);
        // Empty strings keep address.data() and path.data() pointing at valid text even when a
        // case has none. The counts set to 0 mark them as absent.
        std::string address = c.recipient ? c.recipient : "", path = c.attachment ? c.attachment : "";
        MapiRecipDesc to{0, MAPI_TO, nullptr, address.data(), 0, nullptr};
        MapiFileDesc file{0, 0, ULONG(-1), path.data(), nullptr, nullptr};
        MapiMessage m{};
        m.nRecipCount = c.recipient ? 1 : 0;
        m.lpRecips = &to;
        m.nFileCount = c.attachment ? 1 : 0;
        m.lpFiles = &file;
        EXPECT_EQ(sendMail(0, 0, &m, c.flags, 0), c.expected);
    }
    // A null message pointer answers the generic MAPI_E_FAILURE.
    EXPECT_EQ(sendMail(0, 0, nullptr, 0, 0), MAPI_E_FAILURE);
    // This is checked once after all the cases: no failing send, the cancelled dialog included,
    // left a file.
    EXPECT_TRUE(outbox().empty());
}

// An outbox that cannot take the message: the send fails with its code and
// leaves no message, whole or cut, and the next send after the outbox is
// mended goes out.
TEST_F(SimpleMapi, AnOutboxThatCannotBeWrittenFailsTheSend) {
    namespace fs = std::filesystem;
    // Each case spoils the outbox or arranges a failAt, sends once, then clears the outbox before
    // a retry that must produce exactly one message.
    const fs::path folder = root.path() / "outbox";
    struct Case {
        const char* what;
        std::function<void()> spoil;
        ULONG expected;
    } cases[] = {
        {"a file in the outbox's place", [&] { std::ofstream(folder) << "not a folder"; }, MAPI_E_FAILURE},
        {"a read-only outbox",
         [&] {
             fs::create_directories(folder);
             // Every write bit is taken away, the owner's included, so the folder exists but
             // cannot take a new file.
             fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
         },
         MAPI_E_FAILURE},
        {"a full disk", [] { faults::failAt(1, faults::Write, true); }, MAPI_E_DISK_FULL},
        {"the message's close", [] { faults::failAt(1, faults::Close); }, MAPI_E_DISK_FULL},
        {"the message's rename", [] { faults::failAt(1, faults::Rename); }, MAPI_E_FAILURE},
    };
    char address[] = "a@example.com";
    char path[] = "c:\\pics\\one.jpg";
    MapiRecipDesc to{0, MAPI_TO, nullptr, address, 0, nullptr};
    MapiFileDesc file{0, 0, ULONG(-1), path, nullptr, nullptr};
    MapiMessage m{};
    m.nRecipCount = 1;
    m.lpRecips = &to;
    m.nFileCount = 1;
    m.lpFiles = &file;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        EXPECT_EQ(sendMail(0, 0, &m, 0, 0), c.expected);
        // failAt(0) comes right after the failing send, so the retry below does not meet the same
        // arranged failure.
        faults::failAt(0);
        std::error_code ec;
        // Only a directory can hold leftovers. The first case left a plain file in the folder's
        // place, so the emptiness check is skipped for it. Write permission is given back so that
        // remove_all can delete the folder.
        if (fs::is_directory(folder, ec)) {
            EXPECT_TRUE(hostfile::entries(folder).empty()) << "nothing is left in the outbox";
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        }
        // remove_all takes away the file or the folder alike, so the retry sends into an outbox
        // that does not exist yet.
        fs::remove_all(folder);
        EXPECT_EQ(sendMail(0, 0, &m, 0, 0), SUCCESS_SUCCESS);
        EXPECT_EQ(outbox().size(), 1u);
        // The outbox is cleared again so the next case starts with none.
        fs::remove_all(folder);
    }
}

}  // namespace
