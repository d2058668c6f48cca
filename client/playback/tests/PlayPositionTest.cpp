#include "client/playback/PlayPosition.h"
#include "client/recording/RecManager.h"
#include "client/recording/Recording.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

plat::SYSTEMTIME At(int minute) {
    plat::SYSTEMTIME t{2024, 3, 2, 5, 10, static_cast<uint16_t>(minute), 0, 0};
    return t;
}

// A recording with files of the given block counts, one minute each.
std::unique_ptr<CRecording> MakeRecording(int startMinute, std::initializer_list<uint32_t> blocks) {
    auto r = std::make_unique<CRecording>("/nowhere/2024030510" + std::to_string(startMinute) + "00");
    int minute = startMinute;
    for (uint32_t n : blocks) {
        auto f =
            std::make_unique<CRecFile>(r->m_strFolder + "/0000000" + std::to_string(minute % 10) + ".kxr");
        f->m_pStart = At(minute);
        f->m_pEnd = At(minute + 1);
        f->m_nBlocks = n;
        r->AddFile(std::move(f));
        ++minute;
    }
    return r;
}

} // namespace

// Catches positions compared without their block, or reset positions that differ.
TEST(PlayPosition, Equality) {
    auto r = MakeRecording(10, {10});
    CPlayPosition a, b;
    EXPECT_EQ(a, b);
    a.Set(r.get(), r->GetFile(0), 3);
    b.Set(r.get(), r->GetFile(0), 4);
    EXPECT_NE(a, b);
    b.Set(r.get(), r->GetFile(0), 3);
    EXPECT_EQ(a, b);
}

// Catches validity judged by pointer alone: a removed recording, a stale file, a block out of range.
TEST(PlayPosition, ValidityFollowsTheManager) {
    CRecManager manager;
    std::lock_guard guard(manager.GetLock());
    CRecording* r = manager.InsertRecording(MakeRecording(10, {10, 5}));
    CRecording* other = manager.InsertRecording(MakeRecording(20, {4}));
    CPlayPosition p;
    p.Set(r, r->GetFile(1), 4);
    EXPECT_TRUE(p.IsValid(nullptr, manager));
    p.Set(r, r->GetFile(1), 5);
    EXPECT_FALSE(p.IsValid(nullptr, manager));
    p.Set(r, other->GetFile(0), 0); // a file of another recording
    EXPECT_FALSE(p.IsValid(nullptr, manager));

    // Bound to one recording: positions in another managed one are not valid.
    p.Set(other, other->GetFile(0), 1);
    EXPECT_TRUE(p.IsValid(other, manager));
    EXPECT_FALSE(p.IsValid(r, manager));

    p.Set(r, r->GetFile(0), 0);
    manager.RemoveRecording(r, false);
    EXPECT_FALSE(p.IsValid(nullptr, manager));
    // Whatever lands at the freed address later is another recording.
    CRecording* again = manager.InsertRecording(MakeRecording(10, {10, 5}));
    CPlayPosition stale = p;
    EXPECT_FALSE(stale.IsValid(nullptr, manager));
    CPlayPosition fresh;
    fresh.Set(again, again->GetFile(0), 0);
    EXPECT_TRUE(fresh.IsValid(nullptr, manager));
}

// Catches SetToFirst/SetToLast picking the wrong end, or giving a valid position when there is nothing.
TEST(PlayPosition, FirstAndLast) {
    CRecManager manager;
    std::lock_guard guard(manager.GetLock());
    CPlayPosition p;
    p.SetToFirst(nullptr, manager);
    EXPECT_FALSE(p.IsValid(nullptr, manager));
    EXPECT_EQ(p, CPlayPosition());

    CRecording* newer = manager.InsertRecording(MakeRecording(30, {7, 10}));
    CRecording* older = manager.InsertRecording(MakeRecording(10, {3}));
    p.SetToFirst(nullptr, manager);
    EXPECT_EQ(p.GetRecording(), older);
    EXPECT_EQ(p.GetBlock(), 0);
    p.SetToLast(nullptr, manager);
    EXPECT_EQ(p.GetRecording(), newer);
    EXPECT_EQ(p.GetFile(), newer->GetFile(1));
    EXPECT_EQ(p.GetBlock(), 9);
    EXPECT_TRUE(p.IsValid(nullptr, manager));

    p.SetToLast(older, manager);
    EXPECT_EQ(p.GetRecording(), older);
    EXPECT_EQ(p.GetBlock(), 2);

    CRecording* empty = manager.InsertRecording(MakeRecording(50, {0}));
    p.SetToLast(nullptr, manager);
    EXPECT_EQ(p.GetRecording(), empty);
    EXPECT_EQ(p.GetBlock(), -1); // a last file without blocks
    EXPECT_FALSE(p.IsValid(nullptr, manager));
}
