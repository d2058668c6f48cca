#include <csignal>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "client/core/ExceptionHandler.h"
#include "client/core/tests/CoreTestSupport.h"

extern char** environ;

namespace {

struct ChildResult {
    int status = 0;
    std::string log;
};

// Runs the crashing program with its own log folder and returns how it ended
// and what its log holds.
ChildResult RunCrashChild(const char* mode) {
    coretest::TempDir dir;
    coretest::ScopedEnv state("XDG_STATE_HOME", dir / "state");
    coretest::ScopedEnv data("KX_DATA_DIR", dir / "data");
    // Core dumps of the intended faults are of no use.
    coretest::ScopedEnv asan("ASAN_OPTIONS", "detect_leaks=0:disable_coredump=1");
    ChildResult result;
    const char* path = KX_CRASH_CHILD;
    char* const argv[] = {const_cast<char*>(path), const_cast<char*>(mode), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0) {
        ADD_FAILURE() << "cannot start " << path;
        return result;
    }
    waitpid(pid, &result.status, 0);
    result.log = coretest::ReadText(dir / "state/kx/KXExceptions.log");
    return result;
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Catches a wrong code or name for a kind of fault, a report without the
// fault's module and offset or its symbols, and a process that survives.
TEST(ExceptionHandler, EachKindOfFaultLeavesOneReport) {
    const struct {
        const char* mode;
        int signal;
        const char* codeLine;
        const char* symbol; // a frame the stack must name
    } cases[] = {
        {"null", SIGSEGV, "Exception code: C0000005 ACCESS_VIOLATION", "CrashByNullPointer"},
        {"divide", SIGFPE, "Exception code: C0000094 INT_DIVIDE_BY_ZERO", "CrashByIntegerDivide"},
        {"illegal", SIGILL, "Exception code: C000001D ILLEGAL_INSTRUCTION", "CrashByIllegalInstruction"},
        {"overflow", SIGSEGV, "Exception code: C00000FD STACK_OVERFLOW", "CrashByStackOverflow"},
        // A worker's own stack: without a signal stack of its own there is no report.
        {"threadoverflow", SIGSEGV, "Exception code: C00000FD STACK_OVERFLOW", "CrashByStackOverflow"},
        {"abort", SIGABRT, "Exception code: 40000015 Aborted", "abort"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const ChildResult result = RunCrashChild(c.mode);
        ASSERT_TRUE(WIFSIGNALED(result.status)) << "status " << result.status;
        EXPECT_EQ(WTERMSIG(result.status), c.signal);

        const std::string& log = result.log;
        EXPECT_EQ(CountOf(log, std::string(69, '=') + "\n"), 1u) << log;
        EXPECT_EQ(CountOf(log, c.codeLine), 1u) << log;
        // Code and memory lines carry the log's prefix: time, title, version, two blanks.
        EXPECT_TRUE(std::regex_search(log, std::regex(R"(\n\d\d/\d\d/\d\d \d\d:\d\d:\d\d .*\(v\d+\.\d+\)  )"
                                                      R"(Exception code: )")))
            << log;
        EXPECT_TRUE(std::regex_search(log, std::regex(R"(\n.*  Memory size: [1-9]\d*\n)"))) << log;
        EXPECT_TRUE(
            std::regex_search(log, std::regex(R"(\nFault address:  [0-9A-F]{16} [0-9A-F]{2}:[0-9A-F]{8} /)")))
            << log;
        EXPECT_TRUE(std::regex_search(log, std::regex(R"(\nRegisters:\nRAX:[0-9A-F]{16}\n)"))) << log;
        EXPECT_TRUE(std::regex_search(log, std::regex(R"(\nCS:RIP:[0-9A-F]{4}:[0-9A-F]{16}\n)"))) << log;
        EXPECT_NE(log.find("\nCall stack:\nAddress   Frame\n"), std::string::npos) << log;
        EXPECT_TRUE(std::regex_search(log, std::regex(std::string(R"(\n[0-9A-F]{16}  [0-9A-F]{16}  \S*)") +
                                                      c.symbol + R"(\S*\+[0-9A-F]+\n)")))
            << log;
    }
}

// Catches a fault report that names the faulting module wrongly.
TEST(ExceptionHandler, FaultAddressNamesTheFaultingProgram) {
    const ChildResult result = RunCrashChild("null");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(result.log, match, std::regex(R"(\nFault address:  \S+ \S+ (.*)\n)")));
    EXPECT_EQ(match[1].str(), KX_CRASH_CHILD);
}

// Catches a missing frame-pointer fallback when no symbols can be had.
TEST(ExceptionHandler, WithoutSymbolsTheFrameChainIsWritten) {
    const ChildResult result = RunCrashChild("nosymbols");
    const std::string& log = result.log;
    EXPECT_EQ(CountOf(log, "Exception code: C0000005 ACCESS_VIOLATION"), 1u) << log;
    const size_t notice = log.find("Dbghelp.DLL or its exported procs not found\n");
    ASSERT_NE(notice, std::string::npos) << log;
    const size_t header = log.find("\nCall stack:\nAddress   Frame\t Logical addr  Module\n", notice);
    ASSERT_NE(header, std::string::npos) << log;
    const std::regex frame(R"([0-9A-F]{16}  [0-9A-F]{16}  [0-9A-F]{4}:[0-9A-F]{8} .*)");
    const std::string chain = log.substr(log.find("Module\n", header) + 7);
    size_t frames = 0;
    for (size_t start = 0; start < chain.size();) {
        const size_t end = chain.find('\n', start);
        EXPECT_TRUE(std::regex_match(chain.substr(start, end - start), frame)) << chain;
        ++frames;
        start = end == std::string::npos ? chain.size() : end + 1;
    }
    // The faulting function, the four chain frames that called it (each keeps
    // its frame pointer), then main.
    EXPECT_GE(frames, 5u) << chain;
}

// Catches a second report when two threads fault at the same moment, and a
// process that ends before the first report is complete.
TEST(ExceptionHandler, OnlyTheFirstFaultIsReported) {
    const ChildResult result = RunCrashChild("twice");
    ASSERT_TRUE(WIFSIGNALED(result.status));
    EXPECT_EQ(CountOf(result.log, std::string(69, '=')), 1u) << result.log;
    EXPECT_EQ(CountOf(result.log, "Exception code:"), 1u) << result.log;
    EXPECT_NE(result.log.find("\nCall stack:\n"), std::string::npos) << result.log;
}

// Catches a handler that stays installed after its object is gone, or that
// leaves the program's ordinary log use broken.
TEST(ExceptionHandler, InstallsAndRestoresThePreviousHandlers) {
    struct sigaction before {};
    sigaction(SIGSEGV, nullptr, &before);
    {
        CExceptionHandler handler;
        struct sigaction during {};
        sigaction(SIGSEGV, nullptr, &during);
        EXPECT_NE(during.sa_sigaction, before.sa_sigaction);
        EXPECT_NE(during.sa_flags & SA_ONSTACK, 0);
    }
    struct sigaction after {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);

    const ChildResult clean = RunCrashChild("none");
    EXPECT_TRUE(WIFEXITED(clean.status));
    EXPECT_EQ(clean.log.find("Exception code"), std::string::npos);
    EXPECT_NE(clean.log.find("no fault\n"), std::string::npos);
}

// Catches wrong entries of the code table and of the signal mapping.
TEST(ExceptionHandler, CodesAndNames) {
    EXPECT_STREQ(CExceptionHandler::ExceptionCodeName(0xC0000005), "ACCESS_VIOLATION");
    EXPECT_STREQ(CExceptionHandler::ExceptionCodeName(0x80000001), "GUARD_PAGE");
    EXPECT_STREQ(CExceptionHandler::ExceptionCodeName(0xC0000008), "INVALID_HANDLE");
    EXPECT_STREQ(CExceptionHandler::ExceptionCodeName(0x12345678), "");

    const uintptr_t sp = 0x7FFF00100000;
    const struct {
        int signal;
        int code;
        uintptr_t address;
        uint32_t expected;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0, 0xC0000005},      {SIGSEGV, SEGV_MAPERR, sp - 16, 0xC00000FD},
        {SIGSEGV, SEGV_ACCERR, 0x1000, 0xC0000005}, {SIGFPE, FPE_INTDIV, 0, 0xC0000094},
        {SIGFPE, FPE_INTOVF, 0, 0xC0000095},        {SIGFPE, FPE_FLTDIV, 0, 0xC000008E},
        {SIGFPE, FPE_FLTINV, 0, 0xC0000090},        {SIGILL, ILL_ILLOPN, 0, 0xC000001D},
        {SIGILL, ILL_PRVOPC, 0, 0xC0000096},        {SIGBUS, BUS_ADRALN, 0, 0x80000002},
        {SIGBUS, BUS_ADRERR, 0, 0xC0000006},        {SIGTRAP, TRAP_BRKPT, 0, 0x80000003},
        {SIGTRAP, TRAP_TRACE, 0, 0x80000004},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CExceptionHandler::ExceptionCodeFromSignal(c.signal, c.code, c.address, sp), c.expected)
            << c.signal << "/" << c.code;
    }
}

} // namespace
