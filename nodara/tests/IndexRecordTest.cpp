// Index-service records and answers: byte forms, bounds on what the server sends, failure texts.

#include "nodara/base/nodara_exception.h"
#include "nodara/index/IndexAnswer.h"
#include "nodara/index/VNManager.h"

#include "platform/bytes/LittleEndian.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nodaralib;

namespace {

std::vector<uint8_t> Bytes(const VUser& u) {
    int n = 0;
    const auto b = u.new_GetBytes(&n);
    return {b.get(), b.get() + n};
}

template <class Record> int ParseCode(std::vector<uint8_t> bytes) {
    Record r;
    try {
        r.ParseFromBytes(bytes.data(), 0, static_cast<int>(bytes.size()));
    } catch (const nodara_exception& e) {
        return e.code;
    }
    return -1;
}

} // namespace

// Catches a wrong head length or entry layout in the record byte form.
TEST(IndexRecord, NewNetworkIs29Bytes) {
    VNetwork n;
    int length = 0;
    const auto b = n.new_GetBytes(&length);
    ASSERT_EQ(29, length);
    ASSERT_EQ(29, n.GetSerializationLength());
    const std::vector<uint8_t> expected = {29, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           4, 0, 0, 0, 0, 'N', 'a', 'm', 'e'};
    EXPECT_EQ(expected, std::vector<uint8_t>(b.get(), b.get() + length));
}

// Catches a user record that loses its Guid lists, property order or values on the way back.
TEST(IndexRecord, UserRoundTripKeepsListsAndProperties) {
    VUser u;
    u.Username("ann");
    u["Mode"] = std::string("x\0y", 3);
    u.uid = Guid::NewGuid();
    u.guidListA = {Guid::NewGuid(), Guid::NewGuid()};
    u.guidListB = {Guid::NewGuid()};
    const std::vector<uint8_t> bytes = Bytes(u);
    ASSERT_EQ(24 + 3 * 16 + (5 + 4 + 3) + (5 + 8 + 3), static_cast<int>(bytes.size()));
    VUser back;
    EXPECT_EQ(static_cast<int>(bytes.size()), back.ParseFromBytes(bytes.data(), 0, static_cast<int>(bytes.size())));
    EXPECT_EQ(u.uid, back.uid);
    EXPECT_EQ(u.guidListA, back.guidListA);
    EXPECT_EQ(u.guidListB, back.guidListB);
    EXPECT_EQ(u.properties, back.properties);
    EXPECT_EQ("Mode", back.PropertyNameOnIndex(0));
    EXPECT_EQ("", back.PropertyNameOnIndex(2));
}

// Catches lengths taken from the bytes without checking them against what arrived: each case
// must be refused with the record's own code, before anything is read past the end.
TEST(IndexRecord, MalformedRecordsAreRefusedWithTheirCode) {
    VUser u;
    u.Username("bob");
    u.guidListA = {Guid::NewGuid()};
    const std::vector<uint8_t> good = Bytes(u);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated", {good.begin(), good.end() - 1}});
    auto longTotal = good;
    plat::StoreU32(longTotal.data(), 0x7fffffff);
    cases.push_back({"total beyond the bytes", longTotal});
    auto shortTotal = good;
    plat::StoreU32(shortTotal.data(), static_cast<uint32_t>(good.size() - 2));
    cases.push_back({"entries overrun the total", shortTotal});
    auto hugeList = good;
    plat::StoreU16(hugeList.data() + 20, 0xffff);
    cases.push_back({"list count beyond the bytes", hugeList});
    // The first entry follows the uid, both list counts and the one listed Guid.
    const size_t entry = 4 + 16 + 2 + 16 + 2;
    auto hugeValue = good;
    plat::StoreU32(hugeValue.data() + entry + 1, 0xfffffff0);
    cases.push_back({"value length beyond the bytes", hugeValue});
    auto emptyName = good;
    emptyName[entry] = 0;
    cases.push_back({"empty property name", emptyName});
    cases.push_back({"shorter than a head", {4, 0, 0, 0}});
    for (const Case& c : cases) {
        EXPECT_EQ(9922, ParseCode<VUser>(c.bytes)) << c.what;
    }
    std::vector<uint8_t> network = {21, 0, 0, 0};
    network.resize(21);
    EXPECT_EQ(999, ParseCode<VNetwork>(network));
    EXPECT_EQ(9919, ParseCode<VObject>(network));
}

// Catches property names outside 1..255 bytes being accepted, under each record's own codes.
TEST(IndexRecord, PropertyNameLimitsUseTheRecordsCodes) {
    const std::string longName(256, 'n');
    VNetwork n;
    VObject o;
    VUser u;
    struct Case {
        PropertyRecord* record;
        int emptyCode;
        int longCode;
    };
    for (const Case& c : {Case{&n, 6612, 9910}, Case{&o, 6620, 9920}, Case{&u, 6623, 9923}}) {
        try {
            (*c.record)[""];
            ADD_FAILURE() << "empty name accepted";
        } catch (const nodara_exception& e) {
            EXPECT_EQ(c.emptyCode, e.code);
        }
        try {
            (*c.record)[longName];
            ADD_FAILURE() << "long name accepted";
        } catch (const nodara_exception& e) {
            EXPECT_EQ(c.longCode, e.code);
        }
        (*c.record)[std::string(255, 'n')] = "ok";
        EXPECT_EQ("ok", c.record->getProperty(std::string(255, 'n')));
    }
    try {
        n.Name("");
        ADD_FAILURE() << "empty network name accepted";
    } catch (const nodara_exception& e) {
        EXPECT_EQ(6611, e.code);
    }
}

// Catches a wrong byte range or case in the handle the connection manager derives from a uid.
TEST(IndexRecord, IndexHandleIsBytes4To15InHex) {
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    EXPECT_EQ("0405060708090a0b0c0d0e0f", VNManager::IndexHandleFromGuid(Guid(bytes, 0)));
    bytes[15] = 0xAB;
    EXPECT_EQ("0405060708090a0b0c0d0eab", VNManager::IndexHandleFromGuid(Guid(bytes, 0)));
}

// Catches a failure answer read wrongly: code before the first bar, code 0 without one, a text
// length that runs past the answer, or an empty answer taken for a result.
TEST(IndexAnswerText, FailureAnswers) {
    struct Case {
        std::vector<uint8_t> answer;
        int code;
        std::string message;
    };
    auto failure = [](const std::string& text, uint32_t announced) {
        std::vector<uint8_t> a(5);
        a[0] = 0;
        plat::StoreU32(a.data() + 1, announced);
        a.insert(a.end(), text.begin(), text.end());
        return a;
    };
    const Case cases[] = {
        {failure("17|msg", 6), 17, "msg"},
        {failure("no bar here", 11), 0, "no bar here"},
        {failure("5|a|b", 5), 5, "a|b"},
        {failure("42|cut", 4000), 42, "cut"},
        {{2}, 0, ""},
        {{}, 7718, "Index service connection failed!"},
    };
    for (const Case& c : cases) {
        try {
            IndexAnswer::Result(c.answer);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const nodara_exception& e) {
            EXPECT_EQ(c.code, e.code) << c.message;
            EXPECT_EQ(c.message, e.Message());
        }
    }
}

// Catches a query total that is not checked against the bytes, records appended from a list that
// fails half-way, and records appended for a total of 0.
TEST(IndexAnswerText, QueryResultsAreBoundedAndAllOrNothing) {
    std::vector<VNetwork> into(1);
    IndexAnswer::AppendRecords(std::vector<uint8_t>{0, 0, 0, 0}, &into);
    EXPECT_EQ(1u, into.size());

    VNetwork a;
    a.Name("a");
    int n = 0;
    const auto ab = a.new_GetBytes(&n);
    std::vector<uint8_t> twoRecords(4);
    plat::StoreU32(twoRecords.data(), static_cast<uint32_t>(2 * n));
    twoRecords.insert(twoRecords.end(), ab.get(), ab.get() + n);
    twoRecords.insert(twoRecords.end(), ab.get(), ab.get() + n);
    IndexAnswer::AppendRecords(twoRecords, &into);
    ASSERT_EQ(3u, into.size());
    EXPECT_EQ("a", into[2].Name());

    auto broken = twoRecords;
    broken.pop_back();
    plat::StoreU32(broken.data(), static_cast<uint32_t>(broken.size() - 4));
    auto overlong = twoRecords;
    plat::StoreU32(overlong.data(), 0xffffffff);
    for (const auto& bytes : {broken, overlong, std::vector<uint8_t>{1, 0}}) {
        try {
            IndexAnswer::AppendRecords(bytes, &into);
            ADD_FAILURE() << "accepted";
        } catch (const nodara_exception& e) {
            EXPECT_EQ(999, e.code);
        }
        EXPECT_EQ(3u, into.size());
    }
    std::vector<VUser>* none = nullptr;
    try {
        IndexAnswer::AppendRecords(twoRecords, none);
        ADD_FAILURE() << "null list accepted";
    } catch (const nodara_exception& e) {
        EXPECT_EQ(7719, e.code);
    }
}
