#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/hostcomm/ResolveDynamicIP.h"
#include "client/hostcomm/RetrieveSystemInfo.h"
#include "platform/messages/MessageLoop.h"
#include "tools/testhost/DirectoryServer.h"
#include "tools/testhost/TestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

using testhost::DirectoryServer;
using testhost::TestHost;

namespace {

class Resolver : public ::testing::Test {
protected:
    ResolverSettings Settings() const {
        ResolverSettings settings;
        settings.server = "127.0.0.1";
        settings.port = server.Port();
        return settings;
    }
    static bool WaitFor(const std::function<bool()>& pred, uint32_t ms = 5000) {
        plat::MessageLoop loop;
        return loop.RunUntil(pred, ms);
    }

    TestHost server;
    DirectoryServer directory{server, kDefaultDirectoryAccessText};
};

} // namespace

// Catches system ids converted with more than their leading digits, or garbage sent as an id.
TEST(SystemIdNumber, LeadingDigitsOnly) {
    const std::pair<const char*, int32_t> cases[] = {
        {"000123", 123}, {"4711", 4711}, {"12ab", 12}, {"abc", 0}, {"", 0}, {"-5", -5}, {" 42", 42}};
    for (const auto& [text, number] : cases) {
        EXPECT_EQ(CRetrieveSystemInfo::SystemIdNumber(text), number) << text;
    }
}

// Catches a query without the access text or the id, or an answer not read back.
TEST_F(Resolver, AnEntryResolvesThroughTheDirectoryServer) {
    directory.AddEntry(123, {"127.0.0.1", 4567});
    std::string address;
    uint32_t port = 0;
    ASSERT_TRUE(ResolveSystemId(Settings(), "000123", address, port, 5000, 5000));
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, 4567u);
    ASSERT_EQ(directory.Queries().size(), 1u);
    EXPECT_EQ(directory.Queries()[0].systemId, 123);
    EXPECT_EQ(directory.Queries()[0].accessText, kDefaultDirectoryAccessText);
}

// Catches an answer without items taken as unanswered (the caller would wait it out).
TEST_F(Resolver, AnAnswerWithoutItemsCountsAsResolvedAndEmpty) {
    std::string address = "unchanged";
    uint32_t port = 9;
    ASSERT_TRUE(ResolveSystemId(Settings(), "77", address, port, 5000, 5000));
    EXPECT_EQ(address, "");
    EXPECT_EQ(port, 0u);
}

// Catches a late answer handed to a caller that already gave up.
TEST_F(Resolver, NoAnswerInTimeFailsAndLeavesTheCallersValues) {
    directory.AddEntry(5, {"10.0.0.1", 1});
    directory.HoldAnswers(true);
    std::string address = "unchanged";
    uint32_t port = 9;
    EXPECT_FALSE(ResolveSystemId(Settings(), "5", address, port, 300, 5000));
    EXPECT_EQ(address, "unchanged");
    EXPECT_EQ(port, 9u);
}

// Catches a query sent (or waited for) while no directory server is set.
TEST_F(Resolver, NoServerSetContactsNothing) {
    directory.AddEntry(5, {"10.0.0.1", 1});
    ResolverSettings settings = Settings();
    settings.server.clear();
    std::string address = "unchanged";
    uint32_t port = 9;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(ResolveSystemId(settings, "5", address, port, 5000, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_EQ(address, "unchanged");
    EXPECT_TRUE(directory.Queries().empty());
}

// Catches a second start that queries again instead of ending the first client.
TEST_F(Resolver, ASecondStartClosesTheFirstClientAndQueriesNothing) {
    directory.HoldAnswers(true);
    CResolveDynamicIP resolver(Settings());
    ASSERT_TRUE(resolver.Start());
    resolver.PostStart("5");
    ASSERT_TRUE(WaitFor([&] { return directory.Queries().size() == 1; }));
    resolver.PostStart("6");
    EXPECT_TRUE(server.WaitForClientGone(5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(directory.Queries().size(), 1u);
    EXPECT_EQ(server.ConnectionCount(), 1);
    EXPECT_FALSE(resolver.IsResolved());
    resolver.PostEnd();
    EXPECT_TRUE(resolver.Stop(5000));
}

// Catches an end request that waits for a client that never existed.
TEST_F(Resolver, EndWithoutClientEndsTheThreadAtOnce) {
    CResolveDynamicIP resolver(Settings());
    ASSERT_TRUE(resolver.Start());
    resolver.PostEnd();
    EXPECT_TRUE(resolver.Stop(1000));
    EXPECT_FALSE(resolver.IsResolved());
    EXPECT_EQ(resolver.GetResolvedAddress(), "");
    EXPECT_EQ(resolver.GetResolvedPort(), 0u);
}

// Catches an access text that cannot be changed by a site, or a lost default.
TEST(ResolverSettingsStore, AccessTextIsASettingWithTheServersDefault) {
    const std::string folder = ::testing::TempDir() + "resolver-registry";
    std::filesystem::create_directories(folder);
    const char* previous = std::getenv("KX_REGISTRY_DIR");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("KX_REGISTRY_DIR", folder.c_str(), 1);

    RegSetString(g_strSettingsKey, kSettingDirectoryAccessText, nullptr);
    EXPECT_EQ(LoadResolverSettings("dir.example").accessText, kDefaultDirectoryAccessText);
    RegSetString(g_strSettingsKey, kSettingDirectoryAccessText, "site-text");
    const ResolverSettings settings = LoadResolverSettings("dir.example");
    EXPECT_EQ(settings.accessText, "site-text");
    EXPECT_EQ(settings.server, "dir.example");
    EXPECT_EQ(settings.port, 8080u);

    if (previous != nullptr) {
        setenv("KX_REGISTRY_DIR", saved.c_str(), 1);
    } else {
        unsetenv("KX_REGISTRY_DIR");
    }
    std::filesystem::remove_all(folder);
}
