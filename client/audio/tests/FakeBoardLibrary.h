#pragma once

#include "client/audio/tests/fakeboard/FakeBoard.h"
#include "platform/dynlib/DynamicLibrary.h"

#include <gtest/gtest.h>

// The fake library's own state, reached by loading the same file once more.
// Loading resets the state.
class FakeLibrary {
public:
    explicit FakeLibrary(const char* path) {
        EXPECT_TRUE(m_lib.Load(path)) << m_lib.LastError();
        auto state = m_lib.Symbol<PFNFAKEBOARDSTATE>("FakeBoardState");
        m_state = state ? state() : nullptr;
        *m_state = FakeBoard{};
    }
    FakeBoard& operator*() { return *m_state; }
    FakeBoard* operator->() { return m_state; }

private:
    plat::DynamicLibrary m_lib;
    FakeBoard* m_state = nullptr;
};
