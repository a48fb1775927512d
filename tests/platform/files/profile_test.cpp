// Private profile files: the platform's reading rules, the answers for
// every buffer size, hostile file contents, and writes read back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/machine.h"
#include "platform/files/profile.h"
#include "tests/support/testroot.h"

namespace {

class Profile : public ::testing::Test {
protected:
    // Maps a Windows path to its host path; a path machine::hostPath cannot map fails the test and
    // yields an empty path.
    std::filesystem::path host(const std::string& win) {
        auto p = machine::hostPath(win);
        EXPECT_TRUE(p);
        return p ? *p : std::filesystem::path();
    }
    void write(const std::string& win, const std::string& bytes) {
        auto p = host(win);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string read(const std::string& win) {
        std::ifstream in(host(win), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A value read into a generous buffer, as text.
    std::string get(const char* section, const char* key, const char* def = "DEF", const char* file = kFile) {
        char buf[512];
        // Fills the buffer with 0x55 so a missing terminator would make strlen disagree with the
        // returned count.
        std::memset(buf, 0x55, sizeof buf);
        DWORD n = GetPrivateProfileStringA(section, key, def, buf, sizeof buf, file);
        EXPECT_EQ(n, std::strlen(buf));
        return std::string(buf, n);
    }
    // A list read: the names, and the answer.
    std::vector<std::string> list(const char* section, DWORD size, DWORD* answer, const char* def = "") {
        // Eight guard bytes of 0x55 sit past the size given to the call, so any write at buf[size]
        // shows up.
        std::vector<char> buf(size + 8, '\x55');
        *answer = GetPrivateProfileStringA(section, nullptr, def, buf.data(), size, kFile);
        EXPECT_EQ(buf[size], '\x55') << "written beyond the buffer";
        std::vector<std::string> out;
        // Splits the double-zero list into names, stopping at the returned count or at an empty
        // name, whichever comes first.
        for (size_t i = 0; i < *answer && buf[i];) {
            out.emplace_back(&buf[i]);
            i += out.back().size() + 1;
        }
        return out;
    }

    static constexpr const char* kFile = "C:\\WINNT\\test.ini";
    TestRoot root;
};

// One file covers the reading rules. Names are trimmed and matched case-insensitively. Paired
// quotes of either kind are stripped, an unmatched quote is kept, and ';' only starts a comment at
// line start. A line without '=' is a key with an empty value. The first duplicate key wins and
// the first '=' splits. Lines before any section cannot be reached, and text after ']' is ignored.
// Only the first of two same-named sections is searched, so Later gives the default.
TEST_F(Profile, ReadingRules) {
    write(kFile,
          "; a comment=1\r\n"
          "early=before any section\r\n"
          "[Main]\r\n"
          "  Name  =  Torvane K3820  \r\n"
          "Quoted=\"with blanks  \"\r\n"
          "Single='x'\r\n"
          "Unmatched=\"x\r\n"
          "Inline=a ; not a comment\r\n"
          "Bare\r\n"
          "Empty=\r\n"
          "Twice=first\r\n"
          "Twice=second\r\n"
          "Equals=a=b\r\n"
          ";Hidden=1\r\n"
          "[ Spaced ] trailing text\r\n"
          "k=v\r\n"
          "[Main]\r\n"
          "Later=in the second Main\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        const char* want;
    } cases[] = {
        {"Main", "Name", "DEF", "Torvane K3820"},  {"MAIN", "nAmE", "DEF", "Torvane K3820"},
        {"Main", "Quoted", "DEF", "with blanks  "}, {"Main", "Single", "DEF", "x"},
        {"Main", "Unmatched", "DEF", "\"x"},       {"Main", "Inline", "DEF", "a ; not a comment"},
        {"Main", "Bare", "DEF", ""},               {"Main", "Empty", "DEF", ""},
        {"Main", "Twice", "DEF", "first"},         {"Main", "Equals", "DEF", "a=b"},
        {"Main", ";Hidden", "DEF", "DEF"},         {"Main", "early", "DEF", "DEF"},
        {"Spaced", "k", "DEF", "v"},               {"Main", "Later", "DEF", "DEF"},
        {"Main", "Missing", "dflt  ", "dflt"},     {"Main", "Missing", nullptr, ""},
        {"Nowhere", "k", "DEF", "DEF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(get(c.section, c.key, c.def), c.want);
    }
    DWORD n = 0;
    // The key list of the first Main includes the bare key and both Twice entries, but not ;Hidden
    // and not Later from the second Main.
    EXPECT_EQ(list("main", 512, &n), (std::vector<std::string>{"Name", "Quoted", "Single", "Unmatched", "Inline",
                                                              "Bare", "Empty", "Twice", "Twice", "Equals"}));
    EXPECT_EQ(list(nullptr, 512, &n), (std::vector<std::string>{"Main", "Spaced", "Main"}));
    // "Main\0Spaced\0Main\0" is 5 + 7 + 5 = 17 characters; the answer leaves out the list's final
    // zero.
    EXPECT_EQ(n, 17u);
}

TEST_F(Profile, MissingFilesAndSectionsGiveTheDefault) {
    EXPECT_EQ(get("S", "K", "UNKNOWN"), "UNKNOWN");
    DWORD n = 0;
    EXPECT_TRUE(list(nullptr, 16, &n).empty());
    EXPECT_EQ(n, 0u);
    // The default of a list read, as the INI update engine probes a section.
    char buf[8];
    std::memset(buf, 0x55, sizeof buf);
    // A list read of a missing section copies the one-character default, answers 1 and ends it
    // with two zeros.
    EXPECT_EQ(GetPrivateProfileStringA("S", nullptr, "\xAD", buf, sizeof buf, kFile), 1u);
    EXPECT_EQ(buf[0], '\xAD');
    EXPECT_EQ(buf[1], 0);
    EXPECT_EQ(buf[2], 0);
    write(kFile, "[Empty]\r\n[Full]\r\nk=1\r\n");
    EXPECT_EQ(GetPrivateProfileStringA("Empty", nullptr, "\xAD", buf, sizeof buf, kFile), 1u);
    EXPECT_EQ(buf[0], '\xAD');
    // A section with one key gives "k\0\0" and answers 2, replacing the default.
    EXPECT_EQ(GetPrivateProfileStringA("Full", nullptr, "\xAD", buf, sizeof buf, kFile), 2u);
    EXPECT_STREQ(buf, "k");
    // No file name, or a path that leaves the machine root.
    EXPECT_EQ(get("Full", "k", "D", nullptr), "D");
    // An empty name, a path that climbs out of the root and a folder all fall back to the default,
    // as a null name does.
    EXPECT_EQ(get("Full", "k", "D", ""), "D");
    EXPECT_EQ(get("Full", "k", "D", "C:\\..\\..\\test.ini"), "D");
    EXPECT_EQ(get("Full", "k", "D", "C:\\WINNT"), "D");  // a folder
}

TEST_F(Profile, BufferSizes) {
    write(kFile, "[S]\r\nK=abcd\r\nL=xy\r\n");
    struct Case {
        DWORD size;
        DWORD answer;
        const char* text;
    } values[] = {{1, 0, ""}, {2, 1, "a"}, {4, 3, "abc"}, {5, 4, "abcd"}, {6, 4, "abcd"}};
    for (const auto& c : values) {
        SCOPED_TRACE(c.size);
        std::vector<char> buf(c.size + 4, '\x55');
        EXPECT_EQ(GetPrivateProfileStringA("S", "K", "", buf.data(), c.size, kFile), c.answer);
        EXPECT_STREQ(buf.data(), c.text);
        EXPECT_EQ(buf[c.size], '\x55');
    }
    // The default is cut the same way.
    char small[3];
    // A buffer of 3 holds two characters of the default plus the terminator, answering 2.
    EXPECT_EQ(GetPrivateProfileStringA("S", "none", "UNKNOWN", small, sizeof small, kFile), 2u);
    EXPECT_STREQ(small, "UN");
    // Size 0 and a null buffer write nothing.
    char untouched = '\x55';
    EXPECT_EQ(GetPrivateProfileStringA("S", "K", "", &untouched, 0, kFile), 0u);
    EXPECT_EQ(untouched, '\x55');
    EXPECT_EQ(GetPrivateProfileStringA("S", "K", "", nullptr, 100, kFile), 0u);

    // The key list "K\0L\0\0" is 5 characters.
    struct ListCase {
        DWORD size;
        DWORD answer;
        std::vector<std::string> names;
    } lists[] = {{1, 0, {}}, {2, 0, {}}, {3, 1, {"K"}}, {4, 2, {"K"}}, {5, 4, {"K", "L"}}, {6, 4, {"K", "L"}}};
    for (const auto& c : lists) {
        SCOPED_TRACE(c.size);
        DWORD n = 99;
        EXPECT_EQ(list("S", c.size, &n), c.names);
        EXPECT_EQ(n, c.answer);
    }
    // Cut lists end in two zeros.
    char buf[4];
    EXPECT_EQ(GetPrivateProfileStringA("S", nullptr, "", buf, sizeof buf, kFile), 2u);
    EXPECT_EQ(std::string(buf, 4), std::string("K\0\0\0", 4));
}

// A 256-byte buffer caps the 100000-character value at 255. Raw bytes are copied unchanged, and a
// NUL ends a value, so "Nul" reads "ab". Because "Ke" reads as an empty value rather than the
// default, the NUL cuts that key line to a bare key. "[Trunc" has no ']' and so starts no section,
// leaving AfterTrunc in S. A last line without a line end is still read.
TEST_F(Profile, HostileFilesStayInsideTheBuffer) {
    std::string big(100000, 'v');
    std::string bytes = "[S]\nLong=" + big + "\n";
    bytes += "Bin=\x01\xFF\xC3\x89t\x7F\n";
    bytes += std::string("Nul=ab\0cd\n", 10);
    bytes += std::string("Ke\0y=hidden\n", 12);
    bytes += "\xC3\x89=upper\n";
    bytes += "[Trunc\n";
    bytes += "AfterTrunc=still S\n";
    bytes.append(1, '[').append(5000, 'N').append("]\n");
    bytes += "x=in the long section\n";
    bytes += "[Last]\nNoNewline=end";  // no final line end
    write(kFile, bytes);

    char buf[256];
    EXPECT_EQ(GetPrivateProfileStringA("S", "Long", "", buf, sizeof buf, kFile), 255u);
    EXPECT_EQ(std::string(buf), big.substr(0, 255));
    EXPECT_EQ(get("S", "Bin"), "\x01\xFF\xC3\x89t\x7F");
    EXPECT_EQ(get("S", "Nul"), "ab");
    EXPECT_EQ(get("S", "Ke"), "");
    EXPECT_EQ(get("S", "\xC3\x89"), "upper");
    // Case folding covers ASCII letters only, so the two-byte upper-case key is not found by its
    // lower-case form.
    EXPECT_EQ(get("S", "\xC3\xA9"), "DEF");  // only ASCII letters fold
    EXPECT_EQ(get("S", "AfterTrunc"), "still S");
    EXPECT_EQ(get(std::string(5000, 'n').c_str(), "x"), "in the long section");
    EXPECT_EQ(get("Last", "NoNewline"), "end");
    DWORD n = 0;
    auto names = list(nullptr, 64, &n);
    // A 64-byte list is cut and answers 64 - 2 = 62. The buffer holds "S\0", the long name cut to
    // 64 - 2 - 2 = 60 characters, then two zeros.
    EXPECT_EQ(n, 62u);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], std::string(64 - 2 - 2, 'N'));
    // Only CR and LF end lines; a lone CR stays in the text.
    write(kFile, "[S]\r\nA=1\rB=2\r\n");
    EXPECT_EQ(get("S", "A"), "1\rB=2");
}

TEST_F(Profile, HugeFilesAndLongLines) {
    // A line of 3 MB is read as its first 1 MB; the lines after it are read
    // as usual. Many sections: a small list read gives the first ones.
    std::string bytes = "[S]\nLong=" + std::string(3 << 20, 'v') + "\nAfter=1\n";
    // Adds 20000 small sections after the long line; the list read below must still return only
    // what fits.
    for (int i = 0; i < 20000; ++i) bytes += "[N" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
    write(kFile, bytes);
    std::vector<char> big(4 << 20);
    // The 3 MB line is read as its first 1 MB, "Long=" included, so the value is 1 MB minus those
    // 5 characters.
    EXPECT_EQ(GetPrivateProfileStringA("S", "Long", "", big.data(), DWORD(big.size()), kFile),
              (1u << 20) - std::strlen("Long="));
    EXPECT_EQ(get("S", "After"), "1");
    EXPECT_EQ(get("N19999", "k"), "19999");
    DWORD n = 0;
    // "S\0N0\0N1\0N2" is 10 characters, exactly size 12 - 2, so N2 is whole before the two closing
    // zeros.
    EXPECT_EQ(list(nullptr, 12, &n), (std::vector<std::string>{"S", "N0", "N1", "N2"}));
    EXPECT_EQ(n, 10u);
}

TEST_F(Profile, Integers) {
    write(kFile,
          "[N]\r\nPlain=110\r\nSigned=-5\r\nPlus=+7\r\nJunk=12abc\r\nWord=abc\r\nEmpty=\r\nQuoted=\"42\"\r\n"
          "Hex=0x10\r\nHuge=99999999999999999999\r\n");
    struct Case {
        const char* key;
        UINT want;
    } cases[] = {{"Plain", 110},  {"Signed", UINT(-5)}, {"Plus", 7},  {"Junk", 12},           {"Word", 0},
                 {"Empty", 77},   {"Quoted", 42},       {"Hex", 0},   {"Huge", 0xFFFFFFFFu}, {"Missing", 77}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(GetPrivateProfileIntA("n", c.key, 77, kFile), c.want);
    }
    EXPECT_EQ(GetPrivateProfileIntA("N", "Plain", -1, "C:\\WINNT\\none.ini"), UINT(-1));
    // A null key gives the default instead of a value.
    EXPECT_EQ(GetPrivateProfileIntA("N", nullptr, 3, kFile), 3u);
}

TEST_F(Profile, WritesKeepTheRestOfTheFile) {
    write(kFile, "; header comment\n[A]\na=1\n\n; about b\n[B]\nb=2\n");
    // The entry keeps its place but takes the key spelling of the call, "A", while the section
    // header stays as written.
    EXPECT_TRUE(WritePrivateProfileStringA("a", "A", "changed", kFile));  // replaces a=1
    EXPECT_TRUE(WritePrivateProfileStringA("A", "new", "3", kFile));      // after the last entry
    EXPECT_TRUE(WritePrivateProfileStringA("C", "c", "\"q\"", kFile));    // new section at the end
    // A new key goes after the section's last entry, ahead of the blank line and comment. A new
    // section is appended at the end. Every line end is rewritten as CRLF.
    EXPECT_EQ(read(kFile), "; header comment\r\n[A]\r\nA=changed\r\nnew=3\r\n\r\n; about b\r\n[B]\r\nb=2\r\n[C]\r\nc=\"q\"\r\n");
    EXPECT_EQ(get("C", "c"), "q");
    EXPECT_TRUE(WritePrivateProfileStringA("A", "NEW", nullptr, kFile));   // deletes the key
    // Deleting a section removes its header and entries but keeps the comment above it; the key
    // delete before it matched "new" case-insensitively.
    EXPECT_TRUE(WritePrivateProfileStringA("b", nullptr, nullptr, kFile));  // deletes the section
    EXPECT_EQ(read(kFile), "; header comment\r\n[A]\r\nA=changed\r\n\r\n; about b\r\n[C]\r\nc=\"q\"\r\n");
    // Deleting what is not there writes nothing, and creates no file.
    EXPECT_TRUE(WritePrivateProfileStringA("Z", "z", nullptr, "C:\\WINNT\\absent.ini"));
    EXPECT_TRUE(WritePrivateProfileStringA("Z", nullptr, nullptr, "C:\\WINNT\\absent.ini"));
    EXPECT_FALSE(std::filesystem::exists(host("C:\\WINNT\\absent.ini")));
}

TEST_F(Profile, WritesCreateFilesAndRefuseWhatWouldMakeLines) {
    // A bare file name is in the Windows directory.
    EXPECT_TRUE(WritePrivateProfileStringA("KT38DRIV", "K3820", "12", "KT38.INI"));
    EXPECT_EQ(read(machine::windowsDirectory() + "\\KT38.INI"), "[KT38DRIV]\r\nK3820=12\r\n");
    EXPECT_EQ(GetPrivateProfileIntA("kt38driv", "k3820", 0, "kt38.ini"), 12u);

    // Each case carries a CR or LF in the section, key or value that would add lines to the file;
    // each is refused with ERROR_INVALID_PARAMETER.
    const char* bad[][3] = {{"S\r\n[T]", "k", "v"}, {"S", "k\nx", "v"}, {"S", "k", "v\r\n[Evil]\r\nx=1"}};
    for (const auto& b : bad) {
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringA(b[0], b[1], b[2], kFile));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", kFile));
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", nullptr));
    // None of the refused writes above created the file.
    EXPECT_FALSE(std::filesystem::exists(host(kFile)));
    // Outside the root, or in a folder that does not exist.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", "C:\\..\\..\\escape.ini"));
    EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", "C:\\NoSuchFolder\\x.ini"));
}

TEST_F(Profile, BinaryLinesSurviveAWrite) {
    const char before[] = "[S]\nodd=\xFF\0\x01\nk=1\n";
    const char after[] = "[S]\r\nodd=\xFF\0\x01\r\nk=2\r\n";
    // The line holding a NUL and 0xFF bytes is copied through a rewrite unchanged, apart from its
    // line end becoming CRLF.
    write(kFile, std::string(before, sizeof before - 1));
    EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "2", kFile));
    EXPECT_EQ(read(kFile), std::string(after, sizeof after - 1));
}

}  // namespace
