/*
 * Checks File and FileException against the real file system: which cause a failed open reports,
 * how the open flags treat existing content, 64-bit positions, and the lock that keeps a second
 * writer out. Most checks go through OpenCause, which boils an open down to its cause and leaves
 * nothing open behind it. The lock is tried within one process and then against a forked child,
 * because IsOpenForWrite and IsLockedByOther give different answers in the two cases. Each test
 * works in its own ScratchDir.
 */
#include "platform/file/File.h"
#include "platform/file/FileSystem.h"
#include "platform/file/tests/TestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

using test::RunInChild;
using test::ScratchDir;

// Reads through a std::ifstream and not through File, so content is checked independently of the
// class under test and the read also works while a writer holds the lock.
std::string ReadAll(const std::string& path) {
    return test::ReadText(path);
}

// Returns none when the open succeeds. The File closes on return, so a successful probe leaves no
// lock that could upset the next check.
int OpenCause(const std::string& path, uint32_t flags) {
    File file;
    FileException error;
    if (file.Open(path, flags, &error)) {
        return FileException::none;
    }
    return error.m_cause;
}

// Catches a wrong errno-to-cause mapping for failures the recording store meets.
TEST(FileExceptionTest, CausesFromRealFailures) {
    ScratchDir dir;
    test::WriteText(dir / "plain", "x");
    ::mkdir((dir / "folder").c_str(), 0755);
    struct Case {
        const char* what;
        std::string path;
        uint32_t flags;
        int cause;
    };
    // The system answers ENOENT for a missing file and for a missing folder alike, so telling
    // fileNotFound from badPath takes more than the error number. Opening a folder for reading
    // succeeds at system level, so that refusal has to come from File itself. The 300-character
    // name is over the usual limit of 255 bytes for one name.
    const Case cases[] = {
        {"missing file", dir / "missing.kxr", File::modeRead, FileException::fileNotFound},
        {"missing folder", dir / "nofolder/x.kxr", File::modeRead, FileException::badPath},
        {"file used as folder", dir / "plain/x", File::modeRead, FileException::badPath},
        {"folder opened as file", dir / "folder", File::modeRead, FileException::accessDenied},
        {"name too long", dir / std::string(300, 'n'), File::modeRead, FileException::badPath},
        {"create in missing folder", dir / "nofolder/x", File::modeCreate | File::modeWrite,
         FileException::badPath},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpenCause(c.path, c.flags), c.cause) << c.what;
    }
}

// Catches an access error reported as anything but accessDenied (needs a non-root child).
TEST(FileExceptionTest, AccessDeniedInLockedFolder) {
    ScratchDir dir;
    const std::string folder = dir / "locked";
    ::mkdir(folder.c_str(), 0700);
    test::WriteText(folder + "/a.kxr", "x");
    // A failed gtest check inside the forked child would not reach the parent, so each condition
    // has its own exit status: 1 for an open that worked, 2 for a wrong cause or errno, 3 for a
    // wrong file name. RunInChild adds 120 to 122 for its own failures.
    const int code = RunInChild(
        [&] {
            File file;
            FileException error;
            if (file.Open(folder + "/a.kxr", File::modeRead, &error)) {
                return 1;
            }
            if (error.m_cause != FileException::accessDenied || error.m_lOsError != EACCES) {
                return 2;
            }
            if (error.m_strFileName != folder + "/a.kxr") {
                return 3;
            }
            return 0;
        },
        true);
    EXPECT_EQ(code, 0);
}

// Catches a log line that differs from the form the exceptions log expects.
TEST(FileExceptionTest, FormatsLogLine) {
    // The bracketed 11 is the numeric value of sharingViolation and the last 11 is the OS error
    // passed in. Format(22) replaces just the bracketed number, so renumbering the causes would
    // change the log lines.
    const FileException e(FileException::sharingViolation, 11, "/rec/a.kxr");
    EXPECT_EQ(e.Format(22), "FileException(22) File /rec/a.kxr OS Err 11");
    EXPECT_EQ(e.Format(), "FileException(11) File /rec/a.kxr OS Err 11");
    EXPECT_STREQ(e.what(), "FileException(11) File /rec/a.kxr OS Err 11");
    // These errors are hard to provoke in a test, so the mapping function is called directly.
    EXPECT_EQ(FileException::OsErrorToCause(ENOSPC), FileException::diskFull);
    EXPECT_EQ(FileException::OsErrorToCause(EIO), FileException::hardIO);
    EXPECT_EQ(FileException::OsErrorToCause(EMFILE), FileException::tooManyOpenFiles);
    EXPECT_EQ(FileException::OsErrorToCause(EPERM), FileException::accessDenied);
    EXPECT_EQ(FileException::OsErrorToCause(EWOULDBLOCK), FileException::sharingViolation);
}

// Catches the throwing constructor not throwing, or throwing the wrong cause.
TEST(FileTest, ThrowingConstructor) {
    ScratchDir dir;
    try {
        File file(dir / "none", File::modeRead);
        FAIL() << "no exception";
    } catch (const FileException& e) {
        EXPECT_EQ(e.m_cause, FileException::fileNotFound);
        EXPECT_EQ(e.m_lOsError, ENOENT);
    }
}

// Catches 32-bit offsets, a Read that is not short at the end, and wrong lengths.
TEST(FileTest, ReadWriteSeekBeyondFourGigabytes) {
    ScratchDir dir;
    const std::string path = dir / "big.kxr";
    File file(path, File::modeCreate | File::modeReadWrite);
    // 5 GiB + 7 is 5368709127; cut to 32 bits it would be 1073741831, so a narrow offset shows at
    // once. Seeking past the end and writing leaves a hole, so file systems with sparse files
    // store little of it.
    const uint64_t far = (5ull << 30) + 7;
    EXPECT_EQ(file.Seek(static_cast<int64_t>(far), File::begin), far);
    file.Write("tail", 4);
    EXPECT_EQ(file.GetLength(), far + 4);
    EXPECT_EQ(file.GetPosition(), far + 4);
    // The write left the position at far + 4, so going back 4 lands on the first byte of "tail".
    EXPECT_EQ(file.Seek(-4, File::current), far);
    char buffer[16] = {};
    // 16 bytes are asked for and 4 are left: a short count is a normal result, not an error, and
    // the next read returns 0 for the end.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "tail");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    // Shrinks the file while the position is still beyond 5 GiB; SeekToEnd must then use the new
    // length.
    file.SetLength(10);
    EXPECT_EQ(file.GetLength(), 10u);
    EXPECT_EQ(file.SeekToEnd(), 10u);
    try {
        // From the end at 10, -11 would give position -1, which must throw and not wrap to a huge
        // unsigned offset.
        file.Seek(-11, File::end);
        FAIL() << "seek before the start";
    } catch (const FileException& e) {
        EXPECT_EQ(e.m_cause, FileException::badSeek);
    }
    file.Flush(true);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_THROW(file.Read(buffer, 1), FileException);
}

// Catches create/truncate/append flags that do not behave as the class library's.
TEST(FileTest, CreateTruncateAndAppendModes) {
    ScratchDir dir;
    const std::string path = dir / "log.txt";
    test::WriteText(path, "old");
    {
        // modeCreate alone empties an existing file; modeNoTruncate keeps "old" and modeAppend
        // puts the write behind it. Each block closes its file before the content is read back and
        // the next writer opens it.
        File keep(path, File::modeCreate | File::modeNoTruncate | File::modeWrite | File::modeAppend);
        keep.Write("+new", 4);
    }
    EXPECT_EQ(ReadAll(path), "old+new");
    {
        File truncate(path, File::modeCreate | File::modeWrite);
        truncate.Write("fresh", 5);
    }
    EXPECT_EQ(ReadAll(path), "fresh");
    {
        // Without modeCreate the file must exist and keeps its content. Writing starts at offset
        // 0, so one byte turns "fresh" into "Fresh".
        File readWrite(path, File::modeReadWrite);
        readWrite.Write("F", 1);
    }
    EXPECT_EQ(ReadAll(path), "Fresh");
    EXPECT_EQ(OpenCause(dir / "absent", File::modeReadWrite), FileException::fileNotFound);
}

// Catches a store open that follows a link, waits on a FIFO for a writer, or a creation
// that truncates a file that already exists.
TEST(FileTest, RegularOnlyAndCreateNew) {
    ScratchDir dir;
    const std::string file = dir / "file";
    test::WriteText(file, "kept");
    ASSERT_EQ(::symlink(file.c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const uint32_t read = File::modeRead | File::shareDenyWrite | File::modeRegularOnly;
    // The link points to a regular file that opens fine by its own name, so badPath comes from the
    // link itself. The FIFO has no writer: a plain blocking open for reading would hang the test
    // here. modeCreateNew refuses "file" but creates "new".
    const struct {
        const char* name;
        uint32_t flags;
        int cause;
    } cases[] = {
        {"file", read, FileException::none},
        {"link", read, FileException::badPath},
        {"fifo", read, FileException::accessDenied},
        {"file", File::modeCreate | File::modeCreateNew | File::modeWrite, FileException::accessDenied},
        {"new", File::modeCreate | File::modeCreateNew | File::modeWrite | File::modeRegularOnly,
         FileException::none},
    };
    for (const auto& c : cases) {
        FileException error;
        File f;
        const bool opened = f.Open(dir / c.name, c.flags, &error);
        EXPECT_EQ(opened ? int(FileException::none) : int(error.m_cause), c.cause) << c.name << " " << c.flags;
    }
    // The refused creation lacked modeNoTruncate, so this shows that the refusal came before any
    // truncation.
    EXPECT_EQ(ReadAll(file), "kept");
    File existing;
    FileException error;
    EXPECT_FALSE(existing.Open(file, File::modeCreate | File::modeCreateNew | File::modeWrite, &error));
    // The cause accessDenied is shared with other refusals, such as the FIFO above; EEXIST in the
    // OS error is what tells a caller that the name was taken.
    EXPECT_EQ(error.m_lOsError, EEXIST);
}

// Catches an opening status that is not the opened file's: another length, or
// change times other than those a look at the file by name gives.
TEST(FileTest, OpeningStatusIsTheOpenedFiles) {
    ScratchDir dir;
    const std::string path = dir / "idx";
    test::WriteText(path, "twelve bytes");
    File file;
    File::Status status;
    // A deliberately wrong start value: if Open left the status untouched, the length check would
    // see 99 and not 12.
    status.length = 99;
    ASSERT_TRUE(file.Open(path, File::modeRead, nullptr, &status));
    // Nothing writes to the file between the open and this look by name, so the times must agree
    // to the nanosecond.
    int64_t modified = 0, changed = 0;
    ASSERT_TRUE(GetChangeTimes(path, modified, changed));
    EXPECT_EQ(status.length, 12u);
    EXPECT_EQ(status.modifiedNs, modified);
    EXPECT_EQ(status.changedNs, changed);
}

// Catches a second writer getting in, or a refused writer truncating the live file.
TEST(FileTest, SecondWriterInProcessIsRefusedAndTruncatesNothing) {
    ScratchDir dir;
    const std::string path = dir / "rec.kxr";
    File first(path, File::modeCreate | File::modeWrite | File::shareDenyWrite);
    first.Write("recording", 9);
    // Both are true when the writer is in this process. With the writer in another process
    // IsOpenForWrite is false and IsLockedByOther stays true, as WriterInAnotherProcess shows.
    EXPECT_TRUE(IsOpenForWrite(path));
    EXPECT_TRUE(IsLockedByOther(path));

    // These flags ask for truncation, so the lock has to be tested before the file is emptied;
    // otherwise a refused writer would already have destroyed the recording.
    EXPECT_EQ(OpenCause(path, File::modeCreate | File::modeWrite), FileException::sharingViolation);
    // The "/./" spells the same file differently, so comparing path strings would not be enough to
    // find the first writer.
    EXPECT_EQ(OpenCause(dir.Path() + "/./rec.kxr", File::modeReadWrite), FileException::sharingViolation);
    EXPECT_EQ(ReadAll(path), "recording");
    // Readers are never refused, and a delete is (as on Windows).
    EXPECT_EQ(OpenCause(path, File::modeRead), FileException::none);
    EXPECT_FALSE(DeleteFile(path));

    first.Close();
    EXPECT_FALSE(IsOpenForWrite(path));
    EXPECT_FALSE(IsLockedByOther(path));
    EXPECT_EQ(OpenCause(path, File::modeReadWrite), FileException::none);
    EXPECT_TRUE(DeleteFile(path));
}

// Catches shared writers (logs) being refused, and a moved-from handle keeping the lock.
TEST(FileTest, ShareDenyNoneWritersAndMove) {
    ScratchDir dir;
    const std::string path = dir / "shared.log";
    // Writers with shareDenyNone neither shut each other out nor count as an open writer for
    // IsOpenForWrite.
    File a(path, File::modeCreate | File::modeNoTruncate | File::modeWrite | File::shareDenyNone);
    File b(path, File::modeCreate | File::modeNoTruncate | File::modeWrite | File::shareDenyNone);
    EXPECT_FALSE(IsOpenForWrite(path));

    File owner(dir / "own.kxr", File::modeCreate | File::modeWrite);
    // The lock must travel with the handle: the source reads as closed, yet the file still counts
    // as open for writing until the new owner lets go.
    File moved(std::move(owner));
    EXPECT_FALSE(owner.IsOpen());
    EXPECT_TRUE(IsOpenForWrite(dir / "own.kxr"));
    // Assigning an empty File closes the file held so far and releases its lock.
    moved = File();
    EXPECT_FALSE(IsOpenForWrite(dir / "own.kxr"));
}

// Catches the write lock not reaching other processes, in both directions.
TEST(FileTest, WriterInAnotherProcess) {
    ScratchDir dir;
    const std::string path = dir / "rec.kxr";
    test::WriteText(path, "data");
    // ready carries the child's report to the parent, release the parent's permission to finish.
    // Together they keep the child holding the file during the checks without any sleeping.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t pid = ::fork();
    // The child opens the file after the fork, so the lock is its own and not inherited. It leaves
    // through _exit, so the ScratchDir destructor does not run in the child and delete the folder
    // the parent still uses; the lock ends with the process.
    if (pid == 0) {
        File file;
        const bool ok = file.Open(path, File::modeReadWrite);
        const char byte = ok ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        char wait = 0;
        (void)!::read(release[0], &wait, 1);
        ::_exit(ok ? 0 : 1);
    }
    char byte = 0;
    // Blocks until the child has tried its open, so the checks below can't run too early.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    EXPECT_FALSE(IsOpenForWrite(path));
    EXPECT_TRUE(IsLockedByOther(path));
    EXPECT_EQ(OpenCause(path, File::modeReadWrite), FileException::sharingViolation);
    EXPECT_EQ(ReadAll(path), "data");
    EXPECT_FALSE(DeleteFile(path));

    (void)!::write(release[1], "x", 1);
    // The child must be gone before the lock is checked again, so waitpid comes first.
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(IsLockedByOther(path));
    EXPECT_EQ(OpenCause(path, File::modeReadWrite), FileException::none);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) {
        ::close(fd);
    }
}

} // namespace
} // namespace plat
