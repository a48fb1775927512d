// The TWAIN source manager, loaded by name as its clients load it: the
// machine's sources in the order the "TwainSources" setting lists them,
// the order of its own triplets, and triplets for an open source handed
// to that source.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/machine.h"
#include "platform/base/module.h"
#include "platform/twain/twain.h"
#include "tests/support/testroot.h"

namespace {

class SourceManager : public ::testing::Test {
protected:
    void SetUp() override {
        lib = LoadLibraryA("TWAIN_32.DLL");
        ASSERT_TRUE(lib);
        entry = procAs<DSMENTRYPROC>(lib, "DSM_Entry");
        ASSERT_NE(entry, nullptr);
    }
    void TearDown() override {
        if (lib) FreeLibrary(lib);
    }
    TW_UINT16 manager(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return entry(&app, nullptr, DG_CONTROL, dat, msg, data);
    }
    // The condition code of the last failure (reading it clears it).
    TW_UINT16 condition() {
        TW_STATUS status{};
        EXPECT_EQ(manager(DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return status.ConditionCode;
    }
    // The sources' product names, first to last.
    std::vector<std::string> sources() {
        std::vector<std::string> names;
        TW_IDENTITY id{};
        for (TW_UINT16 rc = manager(DAT_IDENTITY, MSG_GETFIRST, &id); rc == TWRC_SUCCESS;
             rc = manager(DAT_IDENTITY, MSG_GETNEXT, &id))
            names.push_back(id.ProductName);
        return names;
    }
    TestRoot root;
    HMODULE lib = 0;
    DSMENTRYPROC entry = nullptr;
    TW_IDENTITY app{};
};

TEST_F(SourceManager, ListsTheSourcesOfTheSettingAndKeepsItsOrderOfCalls) {
    machine::setSetting("TwainSources", "TESTDSB.DS;NOSUCH.DS;TESTDSA.DS");
    TW_HANDLE parent = 0;
    TW_IDENTITY first{};
    EXPECT_EQ(manager(DAT_IDENTITY, MSG_GETFIRST, &first), TWRC_FAILURE);  // not open yet
    ASSERT_EQ(manager(DAT_PARENT, MSG_OPENDSM, &parent), TWRC_SUCCESS);
    EXPECT_NE(app.Id, 0u);
    EXPECT_EQ(manager(DAT_PARENT, MSG_OPENDSM, &parent), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_SEQERROR);
    EXPECT_EQ(condition(), TWCC_SUCCESS);  // read once, then cleared
    // A module that is not there is left out; the others keep their order.
    EXPECT_EQ(sources(), (std::vector<std::string>{"Test Source B", "Test Source A"}));

    // Opened by product name, the source gets its id; triplets for it reach it.
    TW_IDENTITY source{};
    std::strcpy(source.ProductName, "Test Source A");
    ASSERT_EQ(manager(DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
    EXPECT_NE(source.Id, 0u);
    TW_STATUS status{};
    EXPECT_EQ(entry(&app, &source, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
    EXPECT_EQ(status.ConditionCode, 77);
    EXPECT_EQ(manager(DAT_IDENTITY, MSG_OPENDS, &source), TWRC_FAILURE);  // open already
    EXPECT_EQ(condition(), TWCC_SEQERROR);
    // The manager does not close while a source is open.
    EXPECT_EQ(manager(DAT_PARENT, MSG_CLOSEDSM, &parent), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_SEQERROR);
    ASSERT_EQ(manager(DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
    // A closed source, and one never listed, are no destination.
    EXPECT_EQ(entry(&app, &source, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_BADDEST);
    TW_IDENTITY missing{};
    std::strcpy(missing.ProductName, "No Such Source");
    EXPECT_EQ(manager(DAT_IDENTITY, MSG_OPENDS, &missing), TWRC_FAILURE);
    EXPECT_EQ(condition(), TWCC_NODS);
    EXPECT_EQ(manager(DAT_PARENT, MSG_CLOSEDSM, &parent), TWRC_SUCCESS);
    EXPECT_EQ(manager(DAT_IDENTITY, MSG_GETFIRST, &source), TWRC_FAILURE);
}

}  // namespace
