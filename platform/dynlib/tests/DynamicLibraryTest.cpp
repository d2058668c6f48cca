#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/dynlib/DynamicLibrary.h"

namespace {

const std::string kLibraryPath = KX_DYNLIB_TEST_LIBRARY;

// Catches a loader that cannot open a library by absolute path or resolves a typed
// symbol wrongly.
TEST(DynamicLibrary, LoadsByAbsolutePathAndCallsSymbol) {
    ASSERT_TRUE(std::filesystem::path(kLibraryPath).is_absolute());
    plat::DynamicLibrary lib;
    ASSERT_TRUE(lib.Load(kLibraryPath)) << lib.LastError();
    EXPECT_TRUE(lib.IsLoaded());

    auto addOne = lib.Symbol<int(int)>("KxTestAddOne");
    ASSERT_NE(addOne, nullptr) << lib.LastError();
    EXPECT_EQ(addOne(41), 42);
    auto samePointer = lib.Symbol<int (*)(int)>("KxTestAddOne");
    EXPECT_EQ(samePointer, addOne);
}

// Catches a missing symbol reported as found, or no text saying why it failed.
TEST(DynamicLibrary, MissingSymbolIsNullWithError) {
    plat::DynamicLibrary lib;
    ASSERT_TRUE(lib.Load(kLibraryPath));
    EXPECT_EQ(lib.Symbol<int(int)>("NoSuchFunction"), nullptr);
    EXPECT_FALSE(lib.LastError().empty());
}

// Catches a loader that goes through the library search path for bare or relative
// names (a planted library could be picked up), or reports a missing file as loaded.
TEST(DynamicLibrary, RefusesRelativeNamesAndMissingFiles) {
    const std::string fileName = std::filesystem::path(kLibraryPath).filename().string();
    const std::string refused[] = {fileName, "./" + fileName, "libc.so.6", ""};
    for (const auto& name : refused) {
        plat::DynamicLibrary lib;
        EXPECT_FALSE(lib.Load(name)) << name;
        EXPECT_FALSE(lib.IsLoaded()) << name;
        EXPECT_FALSE(lib.LastError().empty()) << name;
    }
    plat::DynamicLibrary lib;
    EXPECT_FALSE(lib.Load("/nonexistent/folder/libmissing.so"));
    EXPECT_FALSE(lib.LastError().empty());
}

// Catches a moved-from object that still unloads the library under the new owner.
TEST(DynamicLibrary, MoveKeepsTheLibraryLoaded) {
    plat::DynamicLibrary first;
    ASSERT_TRUE(first.Load(kLibraryPath));
    plat::DynamicLibrary second = std::move(first);
    EXPECT_FALSE(first.IsLoaded());
    ASSERT_TRUE(second.IsLoaded());
    first = plat::DynamicLibrary(); // destroying an empty object is harmless
    auto addOne = second.Symbol<int(int)>("KxTestAddOne");
    ASSERT_NE(addOne, nullptr);
    EXPECT_EQ(addOne(1), 2);
}

} // namespace
