#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/SessionTexts.h"
#include "client/hostcomm/tests/SessionTestSupport.h"

#include <algorithm>

using hostcomm_test::SessionFixture;
using testhost::HostSession;
using testhost::SeenLogin;

namespace {

class SessionLogin : public SessionFixture {
protected:
    bool WaitForLogin(HostSession& hostSide, SeenLogin& login) {
        return loop.RunUntil([&] { return hostSide.GetLogin(login); }, 5000);
    }
};

} // namespace

// Catches an incompatible host that still gets a login, a wrong "who must
// update" line, or a session that does not end.
TEST_F(SessionLogin, HostBelowOldestVersionGetsNoLoginAndTheSessionEnds) {
    HostSession hostSide(host, {.version = 3.58});
    StartSession("operator", "secret");
    ASSERT_TRUE(hostSide.SendHostVersion());
    ASSERT_TRUE(WaitForMessage(WTM_DISCONNECT));
    ASSERT_TRUE(loop.RunUntil([&] { return mainWindow.texts.size() >= 5; }, 5000));
    // The duration counts whole seconds of the wall clock, so a session that
    // straddles a second boundary lasts "1 sec".
    std::vector<std::string> texts = mainWindow.texts;
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_TRUE(texts[4] == "Disconnected. Duration 0 sec" || texts[4] == "Disconnected. Duration 1 sec") << texts[4];
    texts.pop_back();
    EXPECT_EQ(texts, (std::vector<std::string>{"Calling to server...", "Host Software Ver. 3.58",
                                               "Incompatible host version", "Please update your Host software."}));
    const std::vector<int> codes = HostCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CMD_USERLOGIN), 0);
}

// Catches login fields in the wrong form for the host's version: enciphering
// from 5.42, blocks with the plain lengths from 5.51, the monitoring account
// always plain, and the version lines of an equal or a newer host.
TEST_F(SessionLogin, LoginFieldsFollowTheHostVersion) {
    struct Row {
        double version;
        std::string user;
        uint8_t type;
        bool enciphered;
        bool warned; // "Some features might not work properly."
    };
    for (const Row& row : {Row{5.42, "operator", 5, true, true}, Row{5.51, "operator", 7, true, true},
                           Row{5.52, "operator", 7, true, false}, Row{5.52, "PaxDorK", 7, false, false},
                           Row{4.0, "operator", 5, false, true}}) {
        SCOPED_TRACE(row.version);
        SCOPED_TRACE(row.user);
        mainWindow.texts.clear();
        HostSession hostSide(host, {.version = row.version, .user = row.user, .password = "pa55word"});
        StartSession(row.user, "pa55word");
        ASSERT_TRUE(hostSide.SendHostVersion());
        SeenLogin login;
        ASSERT_TRUE(WaitForLogin(hostSide, login));

        EXPECT_EQ(login.userType, row.type);
        EXPECT_EQ(login.passwordType, row.type);
        EXPECT_EQ(login.user, row.user);
        EXPECT_EQ(login.password, "pa55word");
        EXPECT_EQ(login.userBytes.size(), row.user.size());
        EXPECT_EQ(login.passwordBytes.size(), 8u);
        const std::string sentUser(login.userBytes.begin(), login.userBytes.end());
        EXPECT_EQ(sentUser != row.user, row.enciphered);

        loop.RunFor(20);
        ASSERT_GE(mainWindow.texts.size(), 2u);
        char versionLine[64];
        std::snprintf(versionLine, sizeof versionLine, "Host Software Ver. %4.2f", row.version);
        EXPECT_EQ(mainWindow.texts[1], versionLine);
        EXPECT_EQ(mainWindow.HasText("Some features might not work properly."), row.warned);
        EXPECT_EQ(mainWindow.HasText("Please update your Remote software."), row.warned && row.version > 5.52);

        // The rest of the login, in its order.
        std::vector<uint32_t> tags;
        for (const auto& item : login.items) {
            tags.push_back(item.tag);
        }
        EXPECT_EQ(tags, (std::vector<uint32_t>{282, 283, 284, 319, 633, 320, 338, 335}));
        session.reset();
        host.CloseClient();
    }
}

// Catches a rejection shown without its reason, a host check that is not
// told, or administrator rights granted before the host accepted the login.
TEST_F(SessionLogin, RejectionShowsTheReasonAndEndsTheSession) {
    for (const bool hostCheck : {false, true}) {
        SCOPED_TRACE(hostCheck);
        mainWindow.messages.clear();
        mainWindow.texts.clear();
        services->hostCheck = hostCheck;
        host.OnCommand(CMD_USERLOGIN, [](testhost::TestHost& h, const testhost::HostFrame&) {
            h.SendLoginRejected(9);
        });
        StartSession("OVERSEERCHIEF", "secret");
        ASSERT_TRUE(host.SendHostVersion(5.52));
        ASSERT_TRUE(WaitForMessage(WTM_DISCONNECT));
        EXPECT_FALSE(session->HasAdminRights());
        EXPECT_TRUE(mainWindow.HasText("Connection rejected"));
        EXPECT_TRUE(mainWindow.HasText("Undefined login error"));
        EXPECT_EQ(mainWindow.Has(WTM_HOSTREJECTED), hostCheck);
        session.reset();
        host.CloseClient();
    }
}

// Catches login fields longer than the cipher buffers being sent (cut or
// overrunning them) instead of an orderly end of the session.
TEST_F(SessionLogin, OverlongFieldsEndTheSessionBeforeTheLogin) {
    struct Row {
        size_t userLength;
        size_t passwordLength;
        bool sent;
    };
    for (const Row& row : {Row{49, 99, true}, Row{50, 8, false}, Row{8, 100, false}}) {
        SCOPED_TRACE(row.userLength);
        mainWindow.messages.clear();
        mainWindow.texts.clear();
        const std::string user(row.userLength, 'u');
        const std::string password(row.passwordLength, 'p');
        HostSession hostSide(host, {.version = 5.52, .user = user, .password = password});
        StartSession(user, password);
        ASSERT_TRUE(hostSide.SendHostVersion());
        if (row.sent) {
            SeenLogin login;
            ASSERT_TRUE(WaitForLogin(hostSide, login));
            EXPECT_EQ(login.user, user);
            EXPECT_EQ(login.password, password);
        } else {
            ASSERT_TRUE(WaitForMessage(WTM_DISCONNECT));
            EXPECT_TRUE(mainWindow.HasText(kLoginFieldsTooLongText));
            SeenLogin login;
            EXPECT_FALSE(hostSide.GetLogin(login));
        }
        session.reset();
        host.CloseClient();
    }
}

// Catches monitoring mode not reaching the login (its byte in 320, the view's
// two values in 622 and 322) or not granting administrator rights once in.
TEST_F(SessionLogin, MonitoringModeCarriesItsValuesAndGrantsRights) {
    services->monitoringMode = 0x107;
    HostSession hostSide(host, {.version = 5.52});
    StartSession("operator", "secret");
    EXPECT_FALSE(session->HasAdminRights());
    ASSERT_TRUE(hostSide.SendHostVersion());
    SeenLogin login;
    ASSERT_TRUE(WaitForLogin(hostSide, login));
    std::vector<uint32_t> tags;
    for (const auto& item : login.items) {
        tags.push_back(item.tag);
    }
    EXPECT_EQ(tags, (std::vector<uint32_t>{282, 283, 284, 319, 633, 320, 622, 322, 338, 335}));
    EXPECT_EQ(testhost::ItemU32(*testhost::FindItem(login.items, 320)), 7u);
    EXPECT_EQ(testhost::ItemU32(*testhost::FindItem(login.items, 622)), 622u);
    EXPECT_EQ(testhost::ItemU32(*testhost::FindItem(login.items, 322)), 322u);
    ASSERT_TRUE(loop.RunUntil([&] { return session->IsLoggedIn(); }, 5000));
    EXPECT_TRUE(session->HasAdminRights());
}
