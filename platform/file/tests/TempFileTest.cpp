/*
 * Follows a temporary file through its possible ends: removed with its owner, kept under its
 * temporary name, or renamed over a target. It then checks AtomicWriteFile, which is meant to
 * leave just the target behind, with the right permission bits.
 */
#include "platform/file/TempFile.h"
#include "platform/file/FileSystem.h"
#include "platform/file/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace plat {
namespace {

using test::ScratchDir;

// Masks out the file type and keeps the permission bits. The struct starts zeroed, so a failed
// stat yields 0 and not a stray value.
uint32_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Catches temporary files that outlive their owner or are readable by others.
TEST(TempFileTest, PrivateAndRemovedUnlessCommitted) {
    ScratchDir dir;
    std::string path;
    {
        TempFile temp(dir.Path(), "log");
        path = temp.GetPath();
        // rfind with position 0 tests for a prefix, since the last six characters are random.
        EXPECT_EQ(path.rfind(dir / "log", 0), 0u);
        EXPECT_EQ(ModeOf(path), 0600u);
        temp.GetFile().Write("abc", 3);
    }
    EXPECT_FALSE(FileExists(path));

    TempFile kept(dir.Path(), "keep");
    path = kept.GetPath();
    kept.Keep();
    EXPECT_TRUE(FileExists(path));

    TempFile committed(dir.Path(), "new");
    committed.GetFile().Write("content", 7);
    committed.CommitTo(dir / "target");
    // After a commit the object no longer owns a path, so its destructor has nothing to remove.
    EXPECT_FALSE(committed.IsActive());
    EXPECT_EQ(test::ReadText(dir / "target"), "content");
    EXPECT_EQ(ListFiles(dir.Path(), "new*").size(), 0u);

    TempFile failed;
    FileException error;
    EXPECT_FALSE(failed.Create(dir / "missing", "x", &error));
    // A missing folder is fileNotFound here, whereas File::Open reports badPath for it.
    EXPECT_EQ(error.m_cause, FileException::fileNotFound);
}

// Catches a replace that loses the old file's permissions or leaves temporaries.
TEST(TempFileTest, AtomicWriteFileKeepsModeOfExistingFile) {
    ScratchDir dir;
    const std::string shared = dir / "HKEY_LOCAL_MACHINE.reg";
    test::WriteText(shared, "old");
    ::chmod(shared.c_str(), 0644);
    // The old file has 0644 and the default for new files is 0600, so 0644 afterwards proves that
    // the mode was carried over.
    ASSERT_TRUE(AtomicWriteFile(shared, std::string_view("new")));
    EXPECT_EQ(test::ReadText(shared), "new");
    EXPECT_EQ(ModeOf(shared), 0644u);

    const std::string fresh = dir / "fresh.ini";
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_TRUE(AtomicWriteFile(fresh, std::span<const uint8_t>(bytes)));
    EXPECT_EQ(ModeOf(fresh), 0600u);
    EXPECT_EQ(ListFiles(dir.Path(), "*").size(), 2u); // no temporaries left

    FileException error;
    EXPECT_FALSE(AtomicWriteFile(dir / "no/such/file", std::string_view("x"), 0600, &error));
    EXPECT_NE(error.m_cause, FileException::none);
}

} // namespace
} // namespace plat
