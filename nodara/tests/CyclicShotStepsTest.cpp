#include "nodara/handshake/CyclicShotSteps.h"

#include "platform/bytes/LittleEndian.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace nodaralib;

namespace {

// Records what the steps ask for, one line per action; logs are kept apart.
class RecordingActions : public CyclicShotActions {
public:
    void Log(const std::string& text) override { logs.push_back(text); }
    void PrepareSocket(bool inviter) override {
        calls.push_back(inviter ? "prepare inviter" : "prepare passer");
    }
    void SetTTL(int ttl) override { calls.push_back("ttl " + std::to_string(ttl)); }
    bool SendProbe(const CyclicShotProbe& probe, const IPEndPoint& to) override {
        sent.push_back({probe, to});
        return true;
    }
    void SendAnswer(const CyclicShotProbe& probe, const IPEndPoint& to) override {
        answers.push_back({probe, to});
    }
    void Next(const std::vector<uint16_t>* ports) override {
        std::string line = "next";
        if (ports != nullptr) {
            for (const uint16_t p : *ports) {
                line += " " + std::to_string(p);
            }
        }
        calls.push_back(line);
    }
    void ScheduleAfterPasserBurst(bool first, int delayMs) override {
        calls.push_back(std::string(first ? "after first burst " : "after burst ") + std::to_string(delayMs));
    }
    void DoFailure(int delayMs) override { calls.push_back("failure " + std::to_string(delayMs)); }
    void DoComplete(int a, int b, const IPEndPoint& remote, bool inform) override {
        calls.push_back(Ports("complete", a, b, remote) + (inform ? " inform" : ""));
    }
    void InformComplete(int a, int b, const IPEndPoint& remote) override {
        calls.push_back(Ports("inform complete", a, b, remote));
    }
    void InformBreach(int a, int b, const IPEndPoint& remote) override {
        calls.push_back(Ports("inform breach", a, b, remote));
    }

    static std::string Ports(const char* what, int a, int b, const IPEndPoint& remote) {
        return std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
               remote.ToString();
    }
    // Calls other than ttl changes, in order.
    std::string Flow() const {
        std::string out;
        for (const auto& c : calls) {
            if (c.rfind("ttl ", 0) != 0) {
                out += (out.empty() ? "" : "; ") + c;
            }
        }
        return out;
    }
    std::string TTLs() const {
        std::string out;
        for (const auto& c : calls) {
            if (c.rfind("ttl ", 0) == 0) {
                out += (out.empty() ? "" : ",") + c.substr(4);
            }
        }
        return out;
    }

    std::vector<std::string> calls;
    std::vector<std::string> logs;
    std::vector<std::pair<CyclicShotProbe, IPEndPoint>> sent;
    std::vector<std::pair<CyclicShotProbe, IPEndPoint>> answers;
};

const Guid kId("00112233-4455-6677-8899-aabbccddeeff");
const IP4Address kTarget("198.51.100.7");
constexpr int kInviter = 1;
constexpr int kPasser = 2;

std::string Range(const std::vector<uint16_t>& ports) {
    std::ostringstream out;
    out << ports.size();
    if (!ports.empty()) {
        out << " " << ports.front() << ".." << ports.back();
    }
    return out.str();
}

} // namespace

// Catches candidate ports that go out of range, repeat, miss the exact first port or give it
// neighbours it must not have.
TEST(CyclicShotCandidates, PortsAndNeighboursWithinRange) {
    struct Case {
        std::vector<uint16_t> ports;
        int radius;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{40000, 41000, 41001, 0, 0, 0}, 25, "53 40000..41026"}, {{40000, 10, 0, 0, 0, 0}, 25, "36 1..40000"},
        {{40000, 65530, 0, 0, 0, 0}, 25, "32 40000..65535"},     {{0, 0, 0, 0, 0, 0}, 25, "0"},
        {{5000, 0, 6000, 6001, 0, 0}, 0, "3 5000..6001"},        {{0, 7000, 0, 0, 0, 0}, 2, "5 6998..7002"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Range(CreateCandidatePorts(c.ports, c.radius)), c.expected)
            << c.ports[0] << "," << c.ports[1];
    }
    const auto big = CreateCandidatePorts({40000, 41000, 41001, 0, 0, 0}, 25);
    EXPECT_EQ(big[0], 40000);
    EXPECT_EQ(big[1], 40975);
    const auto low = CreateCandidatePorts({40000, 10, 0, 0, 0, 0}, 25);
    EXPECT_EQ(low[0], 1);
    EXPECT_EQ(low[34], 35);
    EXPECT_EQ(low[35], 40000);
}

// Catches a drill that names the port in the wrong field or a shot probe in the inviter's form.
TEST(CyclicShotSteps, ProbesCarryThePortInTheSideField) {
    RecordingActions inviterActions;
    CyclicShotSteps inviter(kInviter, kId, kTarget, {40000, 0, 0, 0, 0, 0}, inviterActions);
    inviter.Advance(4, 4, {50000, 0, 0, 0, 0, 0}, IP4Address());
    ASSERT_EQ(inviterActions.sent.size(), 1u);
    const auto& [drill, drillTo] = inviterActions.sent[0];
    EXPECT_EQ(Guid(drill.data(), 0), kId);
    EXPECT_EQ(plat::LoadU32(drill.data() + 16), 0u);
    EXPECT_EQ(plat::LoadU32(drill.data() + 20), 50000u);
    EXPECT_EQ(drillTo, IPEndPoint(kTarget, 50000));

    RecordingActions passerActions;
    CyclicShotSteps passer(kPasser, kId, kTarget, {50000, 0, 0, 0, 0, 0}, passerActions);
    passer.Advance(4, 3, {40000, 41000, 0, 0, 0, 0}, IP4Address());
    passer.Advance(4, 5, {}, IP4Address());
    // The passer shoots exactly the inviter's non-zero ports, without neighbours.
    EXPECT_EQ(passer.CandidatePorts(), (std::vector<uint16_t>{40000, 41000}));
    ASSERT_EQ(passerActions.sent.size(), 2u);
    EXPECT_EQ(plat::LoadU32(passerActions.sent[1].first.data() + 16), 41000u);
    EXPECT_EQ(plat::LoadU32(passerActions.sent[1].first.data() + 20), 0u);
}

// Catches a broken ramp: the inviter must burst at 5, 9, 13 and 17 and then report failure after
// the failure delay instead of a fifth report; the passer shoots at 255 between the bursts.
TEST(CyclicShotSteps, FullRampWithoutContactEndsInOneDelayedFailure) {
    RecordingActions ia;
    RecordingActions pa;
    CyclicShotSteps inviter(kInviter, kId, kTarget, {40000, 40001, 0, 0, 0, 0}, ia);
    CyclicShotSteps passer(kPasser, kId, kTarget, {50000, 50001, 0, 0, 0, 0}, pa);
    passer.Advance(4, 3, {40000, 40001, 0, 0, 0, 0}, IP4Address());
    inviter.Advance(4, 4, {50000, 50001, 0, 0, 0, 0}, IP4Address());
    passer.Advance(4, 5, {}, IP4Address());
    passer.AfterPasserBurst(true, 5);
    for (int step = 6; step <= 10; ++step) {
        if (step % 2 == 0) {
            inviter.Advance(4, step, {}, IP4Address());
        } else {
            passer.Advance(4, step, {}, IP4Address());
            passer.AfterPasserBurst(false, step);
        }
    }
    EXPECT_EQ(ia.TTLs(), "5,9,13,17");
    EXPECT_EQ(ia.Flow(), "prepare inviter; next; next; next; failure 250");
    EXPECT_EQ(pa.TTLs(), "255,255,255");
    EXPECT_EQ(pa.Flow(), "next 50000 50001 0 0 0 0; prepare passer; after first burst 160; next; "
                         "after burst 160; next; after burst 160; next");
    // 51 inviter candidates (40000 exact, 40001 and 25 each side) per burst.
    EXPECT_EQ(ia.sent.size(), 4u * 51u);
}

// Catches steps acted on by the wrong side, out of range or of the wrong type, and a done
// strategy that still acts.
TEST(CyclicShotSteps, IgnoredAndWrongSteps) {
    struct Case {
        int side;
        int type;
        int step;
        std::string log; // "" when nothing is logged
    };
    const std::vector<Case> cases = {
        {kInviter, 2, 4, "Handshake message ignored!"},
        {kInviter, 4, 2, "Handshake message ignored!"},
        {kInviter, 5, 255, "Handshake message ignored!"},
        {kPasser, 4, 6, "Wrong step instruction received(1)"},
        {kInviter, 4, 7, "Wrong step instruction received(2)"},
        {kInviter, 4, 3, ""},
        {kPasser, 4, 4, ""},
        {kInviter, 4, 5, ""},
        {kInviter, 4, 200, ""},
        {kPasser, 5, 252, ""},
    };
    for (const Case& c : cases) {
        RecordingActions a;
        CyclicShotSteps steps(c.side, kId, kTarget, {1, 0, 0, 0, 0, 0}, a);
        steps.Advance(c.type, c.step, {40000}, IP4Address());
        EXPECT_TRUE(a.calls.empty()) << c.step;
        EXPECT_EQ(a.logs.empty() ? "" : a.logs.back(), c.log) << c.side << " " << c.type << " " << c.step;
    }
    RecordingActions a;
    CyclicShotSteps steps(kInviter, kId, kTarget, {1}, a);
    steps.Stop();
    steps.Advance(4, 4, {40000}, IP4Address());
    steps.Advance(4, 254, {40000, 50000}, IP4Address("203.0.113.9"));
    EXPECT_TRUE(a.calls.empty());
    EXPECT_TRUE(a.logs.empty());
}

// Catches a wrong port order or address in the tunnel the server reports, and a late step 253
// that completes twice instead of repeating the success report.
TEST(CyclicShotSteps, DataPathAndEndMessages) {
    const IP4Address other("203.0.113.9");
    {
        RecordingActions a;
        CyclicShotSteps inviter(kInviter, kId, kTarget, {1}, a);
        inviter.Advance(5, 253, {40010, 50020}, other);
        inviter.Advance(5, 253, {40010, 50020}, other);
        inviter.Advance(5, 254, {40010, 50020}, other);
        EXPECT_EQ(a.Flow(), "complete 40010 50020 203.0.113.9:50020 inform; "
                            "inform complete 40010 50020 203.0.113.9:50020");
        EXPECT_EQ(inviter.ResultPort(), 40010);
    }
    {
        RecordingActions a;
        CyclicShotSteps passer(kPasser, kId, kTarget, {1}, a);
        passer.Advance(5, 254, {40010, 50020}, other);
        EXPECT_EQ(a.Flow(), "complete 40010 50020 203.0.113.9:40010");
        EXPECT_EQ(passer.ResultPort(), 50020);
    }
    {
        // A report without ports must not read past its list.
        RecordingActions a;
        CyclicShotSteps passer(kPasser, kId, kTarget, {1}, a);
        passer.Advance(5, 253, {}, other);
        EXPECT_EQ(a.Flow(), "complete 0 0 203.0.113.9:0 inform");
    }
}

// Catches a contact accepted with a foreign id or a short datagram, a wrong answer to the
// passer, and a second probe read after the result port is set.
TEST(CyclicShotSteps, ContactsOnTheOperatingSocket) {
    const IPEndPoint source("203.0.113.9", 50020);
    {
        RecordingActions a;
        CyclicShotSteps inviter(kInviter, kId, kTarget, {1}, a);
        const CyclicShotProbe foreign = ProbePacket{Guid(), 40010, 0}.Bytes();
        inviter.InviterContact(foreign.data(), foreign.size(), source);
        const CyclicShotProbe shot = ProbePacket{kId, 40010, 0}.Bytes();
        inviter.InviterContact(shot.data(), 20, source);
        EXPECT_TRUE(a.calls.empty());
        EXPECT_EQ(a.logs.back().rfind("UDP inviter unrecognised packet form 203.0.113.9:50020 ", 0), 0u);
        EXPECT_NE(a.logs.back().find(" len: 20"), std::string::npos);

        inviter.InviterContact(shot.data(), shot.size(), source);
        inviter.InviterContact(shot.data(), shot.size(), source);
        EXPECT_EQ(a.Flow(), "complete 40010 50020 203.0.113.9:50020 inform");
        ASSERT_EQ(a.answers.size(), 1u);
        EXPECT_EQ(a.answers[0].first, (ProbePacket{kId, 40010, 50020}.Bytes()));
        EXPECT_EQ(a.answers[0].second, source);
    }
    {
        RecordingActions a;
        CyclicShotSteps passer(kPasser, kId, kTarget, {1}, a);
        const CyclicShotProbe answer = ProbePacket{kId, 40010, 50020}.Bytes();
        passer.PasserContact(answer.data(), answer.size(), IPEndPoint("198.51.100.7", 40010));
        EXPECT_EQ(a.Flow(), "complete 40010 50020 198.51.100.7:40010 inform");
    }
    {
        // Another passer's shot got through: only the breach is reported, the server completes.
        RecordingActions a;
        CyclicShotSteps passer(kPasser, kId, kTarget, {1}, a);
        const CyclicShotProbe shot = ProbePacket{kId, 50020, 0}.Bytes();
        passer.PasserContact(shot.data(), shot.size(), IPEndPoint("198.51.100.7", 40010));
        EXPECT_EQ(a.Flow(), "inform breach 40010 0 198.51.100.7:40010");
        EXPECT_EQ(passer.ResultPort(), 0);
    }
}

// Catches a tunnel completed twice when a peer's probe or the server names port 0.
TEST(CyclicShotSteps, ZeroPortCompletesOnce) {
    RecordingActions a;
    CyclicShotSteps inviter(kInviter, kId, kTarget, {1}, a);
    const CyclicShotProbe zero = ProbePacket{kId, 0, 0}.Bytes();
    inviter.InviterContact(zero.data(), zero.size(), IPEndPoint("203.0.113.9", 50020));
    inviter.InviterContact(zero.data(), zero.size(), IPEndPoint("203.0.113.9", 50020));
    inviter.Advance(5, 254, {0, 50020}, kTarget);
    inviter.Advance(5, 253, {0, 50020}, kTarget);
    EXPECT_EQ(a.Flow(),
              "complete 0 50020 203.0.113.9:50020 inform; inform complete 0 50020 198.51.100.7:50020");
}

// Catches a delayed passer report that still goes out after the strategy found its path, was
// stopped or the procedure ended.
TEST(CyclicShotSteps, DelayedPasserReportChecksState) {
    RecordingActions a;
    CyclicShotSteps passer(kPasser, kId, kTarget, {1}, a);
    passer.AfterPasserBurst(false, 254);
    EXPECT_TRUE(a.calls.empty());
    passer.AfterPasserBurst(true, 254);
    EXPECT_EQ(a.Flow(), "next");
    passer.Advance(5, 254, {1, 2}, kTarget);
    a.calls.clear();
    passer.AfterPasserBurst(true, 5);
    EXPECT_TRUE(a.calls.empty());
}
