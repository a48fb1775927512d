// The mail client over the mail system's Simple MAPI: messages land in the
// machine's outbox as MIME files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "controlcentre/services/mailclient.h"
#include "platform/base/machine.h"
#include "platform/framework/script.h"
#include "tests/support/mail.h"
#include "tests/support/testroot.h"

namespace {

// SetUp resets the script so message boxes from earlier tests are not counted. Files go under the
// per-test root and the outbox is read back from it.
class MailTest : public ::testing::Test {
protected:
    void SetUp() override { framework::script().reset(); }
    void writeFile(const std::string& rel, const std::string& data) { writeDriveFile(root.path(), rel, data); }
    std::vector<std::string> outbox() { return outboxMessages(root.path()); }
    TestRoot root;
};

// An attachment is named after the last part of its path unless a second argument gives a name.
// After Send the empty body has become two spaces, and the file and recipient counts are back to
// zero.
TEST_F(MailTest, AttachmentsSitOnSpacesAfterAnEmptyBodyAndReachTheOutbox) {
    writeFile("pics/Dec_15_001.jpg", "JPEG-ONE");
    writeFile("pics/Dec_15_002.jpg", "JPEG-TWO");
    CMapiMessage m;
    ASSERT_EQ(m.m_state, CMapiMessage::Ready);
    m.SetSubject("Scanned pages");
    ASSERT_TRUE(m.AddRecipient("someone@example.com"));
    ASSERT_TRUE(m.AddAttachment("c:\\pics\\Dec_15_001.jpg"));
    ASSERT_TRUE(m.AddAttachment("c:\\pics\\Dec_15_002.jpg", "second.jpg"));
    ASSERT_TRUE(m.Send(0));
    EXPECT_EQ(m.m_body, "  ");
    EXPECT_EQ(m.m_message.nFileCount, 0u);
    EXPECT_EQ(m.m_message.nRecipCount, 0u);
    auto mails = outbox();
    ASSERT_EQ(mails.size(), 1u);
    const std::string& mail = mails[0];
    EXPECT_NE(mail.find("To: someone@example.com\r\n"), std::string::npos);
    EXPECT_NE(mail.find("Subject: Scanned pages\r\n"), std::string::npos);
    EXPECT_NE(mail.find("filename=\"Dec_15_001.jpg\""), std::string::npos);
    EXPECT_NE(mail.find("filename=\"second.jpg\""), std::string::npos);
    EXPECT_NE(mail.find("SlBFRy1PTkU="), std::string::npos);  // "JPEG-ONE"
    EXPECT_TRUE(framework::script().messageBoxes().empty());
}

// The MailDialog setting decides the dialog's outcome. A cancel counts as success with no mail
// sent, while a missing attachment fails and shows one message box.
TEST_F(MailTest, DialogResultsCountAsDoneOrFail) {
    struct Case {
        const char* dialog;
        bool attachMissing;
        bool expected;
        size_t mails;
        size_t boxes;
    };
    const Case cases[] = {
        {"send", false, true, 1, 0},    // the user addressed it: sent to the dialog's address
        {"cancel", false, true, 0, 0},  // the user cancelled: done, no message box
        {"send", true, false, 0, 1},    // attachment missing: the mail system fails
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(root.path() / "outbox");
        framework::script().reset();
        machine::setSetting("MailDialog", c.dialog);
        CMapiMessage m;
        m.m_body = "Hello";
        if (c.attachMissing) m.AddAttachment("c:\\nowhere\\missing.jpg");
        EXPECT_EQ(m.Send(MAPI_DIALOG), c.expected) << c.dialog;
        EXPECT_EQ(outbox().size(), c.mails) << c.dialog;
        auto boxes = framework::script().messageBoxes();
        ASSERT_EQ(boxes.size(), c.boxes) << c.dialog;
        if (c.boxes) {
            EXPECT_EQ(boxes[0].text, "Send Mail failed to send message.");
        }
    }
    machine::setSetting("MailDialog", "send");
    CMapiMessage m;
    m.m_body = "Hello";
    ASSERT_TRUE(m.Send(MAPI_DIALOG));
    auto mails = outbox();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("To: user@example.com\r\n"), std::string::npos);
    EXPECT_NE(mails[0].find("\r\n\r\nHello\r\n"), std::string::npos);
}

// A CR or LF inside the subject or the recipient must not begin a new header line.
TEST_F(MailTest, HeaderTextsCannotAddHeaders) {
    CMapiMessage m;
    m.SetSubject("Pages\r\nBcc: thief@example.com");
    m.AddRecipient("a@example.com\nBcc: other@example.com");
    ASSERT_TRUE(m.Send(0));
    auto mails = outbox();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].find("\r\nBcc:"), std::string::npos);
    EXPECT_EQ(mails[0].find("\nBcc:"), std::string::npos);
}

// Deleting the first message must not unload the library while the second is still alive.
TEST_F(MailTest, TwoMessagesAliveKeepTheLibraryLoaded) {
    auto* first = new CMapiMessage;
    CMapiMessage second;
    delete first;  // the second still sends through its own reference
    second.AddRecipient("b@example.com");
    EXPECT_TRUE(second.Send(0));
    EXPECT_EQ(outbox().size(), 1u);
}

}  // namespace
