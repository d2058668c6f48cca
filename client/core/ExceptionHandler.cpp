/*
 * Writes a crash report to the exceptions log when one of the listed signals arrives, then lets
 * the process die by that signal. The constructor prepares g_state while allocation is still
 * allowed: log folder, time offset, probe pipe, unwinder and a separate stack. OnFaultSignal lets
 * one thread through to GenerateExceptionReport, which turns the signal into a Windows code,
 * prints the registers and picks one of two call stack writers. The text passes through a
 * ReportWriter with a fixed buffer. The destructor restores the earlier signal actions before it
 * releases what the handler uses.
 */
#include "client/core/ExceptionHandler.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include "client/core/FileVersion.h"
#include "client/core/LogFile.h"
#include "client/core/ProgramGlobals.h"
#include "platform/time/CivilDate.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// abort() ends a Windows program with this code; it is not in the name table,
// so the report names it with the signal's own text.
constexpr uint32_t kFatalAppExit = 0x40000015;

// Everything the signal handler needs, prepared at installation. Plain data
// with constant initialisation, so it is usable before and after any other
// global's lifetime.
struct HandlerState {
    bool installed;
    bool symbolsAvailable;
    int logDirFd;
    char logName[256];
    // Local time minus UTC, taken at installation, because the handler cannot call the time zone
    // functions.
    long utcOffsetSeconds;
    long pageSizeBytes;
    int probePipe[2];
    void* altStack;
    size_t altStackSizeBytes;
    stack_t previousAltStack;
    // Indexed like kSignals, so installing and restoring must walk that list in the same order.
    struct sigaction previousActions[kSignalCount];
};

// A descriptor of -1 means not open, and the code that uses one checks for that. The page size of
// 4096 lets ResolveCodeAddress work before any installation.
HandlerState g_state = {false, false, -1, {}, 0, 4096, {-1, -1}, nullptr, 0, {}, {}};
std::atomic<bool> g_reportStarted{false};
std::atomic<long> g_reportingThread{0};

// --- Async-signal-safe text building ---------------------------------------

class ReportWriter {
public:
    explicit ReportWriter(int fd) : m_fd(fd) {}

    void Put(const char* text) {
        if (text == nullptr) {
            return;
        }
        Put(text, strlen(text));
    }
    void Put(const char* text, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            if (m_length == sizeof(m_buffer)) {
                Flush();
            }
            m_buffer[m_length++] = text[i];
        }
    }
    void Char(char c) { Put(&c, 1); }
    // Digits are collected lowest first and printed in reverse; 64 bits never need more than 16.
    // Hex(0x1F, 4) collects F and 1, puts two zeros in front and prints 001F. A value with more
    // digits than minDigits is not cut.
    void Hex(uint64_t value, int minDigits) {
        char digits[16];
        int count = 0;
        do {
            digits[count++] = "0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        } while (value != 0 && count < 16);
        for (int i = count; i < minDigits; ++i) {
            Char('0');
        }
        while (count > 0) {
            Char(digits[--count]);
        }
    }
    void Dec(int64_t value, int minDigits = 1) {
        char digits[24];
        int count = 0;
        bool negative = value < 0;
        // Negating as unsigned also works for the smallest int64_t, whose magnitude does not fit
        // the signed type.
        uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative) {
            Char('-');
        }
        for (int i = count; i < minDigits; ++i) {
            Char('0');
        }
        while (count > 0) {
            Char(digits[--count]);
        }
    }
    // Ends a line; whole lines go out in one write(2) so that appends of
    // other writers never land inside a line.
    void EndLine() {
        Char('\n');
        // Once fewer than 512 bytes remain, that is above 7680 of 8192, the buffer goes out here
        // at the line end. The next line of up to that length then fits, and Put need not flush in
        // the middle of it.
        if (m_length > sizeof(m_buffer) - 512) {
            Flush();
        }
    }
    void Flush() {
        size_t done = 0;
        while (m_fd >= 0 && done < m_length) {
            // A write may take only part of the bytes, so the loop goes on from done. An error
            // drops the rest instead of retrying, so the handler cannot get stuck here.
            ssize_t n = write(m_fd, m_buffer + done, m_length - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        m_length = 0;
    }

private:
    int m_fd;
    size_t m_length = 0;
    char m_buffer[8192];
};

// The prefix of the log's WriteEx with every part: date and time, title and
// version, two blanks. The locale's formatter is not safe in a signal
// handler, so the time has the fixed form "mm/dd/yy hh:mm:ss".
void PutPrefix(ReportWriter& out) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t local = static_cast<int64_t>(now.tv_sec) + g_state.utcOffsetSeconds;
    int64_t days = local / 86400;
    int64_t secondOfDay = local % 86400;
    // Division rounds toward zero, so a moment before 1970 leaves a negative remainder: -1 gives
    // day 0 and second -1, corrected to day -1 and second 86399.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    const plat::CivilDate date = plat::CivilFromDays(days);
    const int year = static_cast<int>(date.year);
    const int month = static_cast<int>(date.month);
    const int day = static_cast<int>(date.day);
    out.Dec(month, 2);
    out.Char('/');
    out.Dec(day, 2);
    out.Char('/');
    out.Dec(year % 100, 2);
    out.Char(' ');
    out.Dec(secondOfDay / 3600, 2);
    out.Char(':');
    out.Dec(secondOfDay / 60 % 60, 2);
    out.Char(':');
    out.Dec(secondOfDay % 60, 2);
    out.Char(' ');
    out.Put(g_strProductName.data(), g_strProductName.size());
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    uint16_t revision = 0;
    if (GetFileVersion(major, minor, build, revision)) {
        out.Put(" (v");
        out.Dec(major);
        out.Char('.');
        out.Dec(minor);
        out.Dec(build);
        out.Char(')');
    }
    out.Put("  ");
}

// Resident size of the process in bytes, from /proc (open and read are safe
// in a signal handler).
long ResidentBytes() {
    int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char text[128];
    ssize_t n = read(fd, text, sizeof(text) - 1);
    close(fd);
    if (n <= 0) {
        return 0;
    }
    text[n] = '\0';
    const char* p = text;
    // The first number in the line is the total size; the resident pages are the second, so the
    // first is skipped.
    while (*p != '\0' && *p != ' ') {
        ++p;
    }
    long pages = 0;
    while (*p == ' ') {
        ++p;
    }
    while (*p >= '0' && *p <= '9') {
        pages = pages * 10 + (*p - '0');
        ++p;
    }
    return pages * g_state.pageSizeBytes;
}

// True when len bytes at address can be read: the pipe write fails with
// EFAULT for unmapped memory instead of faulting.
bool IsReadable(uintptr_t address, size_t len) {
    // The bytes must fit sink, which empties the pipe after each probe. Left in place they would
    // fill the pipe, and since it does not block, later writes would fail and readable memory
    // would look unreadable.
    if (g_state.probePipe[1] < 0 || len > 64) {
        return false;
    }
    ssize_t n = write(g_state.probePipe[1], reinterpret_cast<const void*>(address), len);
    char sink[64];
    if (n > 0) {
        ssize_t drained = read(g_state.probePipe[0], sink, static_cast<size_t>(n));
        (void)drained;
    }
    return n == static_cast<ssize_t>(len);
}

void PutResolvedAddress(ReportWriter& out, uintptr_t address) {
    char module[512];
    uint32_t section = 0;
    uintptr_t offset = 0;
    // A failed lookup may already have copied the module name, so all three results are reset.
    if (!CExceptionHandler::ResolveCodeAddress(address, module, sizeof(module), &section, &offset)) {
        module[0] = '\0';
        section = 0;
        offset = 0;
    }
    out.Hex(section, 4);
    out.Char(':');
    out.Hex(offset, 8);
    out.Char(' ');
    out.Put(module);
}

struct RegisterSet {
    uintptr_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp, rip;
    uintptr_t r[8]; // r8 .. r15
    uint64_t flags;
    uint16_t cs, ss, ds, es, fs, gs;
};

RegisterSet ReadRegisters(const ucontext_t* context) {
    // Starts at zero, which is what the report shows for ds and es, and for all registers on
    // processors other than x86-64.
    RegisterSet regs{};
#if defined(__x86_64__)
    const greg_t* g = context->uc_mcontext.gregs;
    regs.rax = static_cast<uintptr_t>(g[REG_RAX]);
    regs.rbx = static_cast<uintptr_t>(g[REG_RBX]);
    regs.rcx = static_cast<uintptr_t>(g[REG_RCX]);
    regs.rdx = static_cast<uintptr_t>(g[REG_RDX]);
    regs.rsi = static_cast<uintptr_t>(g[REG_RSI]);
    regs.rdi = static_cast<uintptr_t>(g[REG_RDI]);
    regs.rbp = static_cast<uintptr_t>(g[REG_RBP]);
    regs.rsp = static_cast<uintptr_t>(g[REG_RSP]);
    regs.rip = static_cast<uintptr_t>(g[REG_RIP]);
    const int extra[8] = {REG_R8, REG_R9, REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
    for (int i = 0; i < 8; ++i) {
        regs.r[i] = static_cast<uintptr_t>(g[extra[i]]);
    }
    regs.flags = static_cast<uint64_t>(g[REG_EFL]);
    // cs, gs, fs and ss share one slot, 16 bits each; ds and es are not saved.
    const uint64_t segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    regs.cs = static_cast<uint16_t>(segments);
    regs.gs = static_cast<uint16_t>(segments >> 16);
    regs.fs = static_cast<uint16_t>(segments >> 32);
    regs.ss = static_cast<uint16_t>(segments >> 48);
#else
    (void)context;
#endif
    return regs;
}

void PutRegisters(ReportWriter& out, const RegisterSet& regs) {
    out.Put("Registers:");
    out.EndLine();
    const struct {
        const char* name;
        uintptr_t value;
    } general[] = {{"RAX:", regs.rax},  {"RBX:", regs.rbx},  {"RCX:", regs.rcx},  {"RDX:", regs.rdx},
                   {"RSI:", regs.rsi},  {"RDI:", regs.rdi},  {"R8:", regs.r[0]},  {"R9:", regs.r[1]},
                   {"R10:", regs.r[2]}, {"R11:", regs.r[3]}, {"R12:", regs.r[4]}, {"R13:", regs.r[5]},
                   {"R14:", regs.r[6]}, {"R15:", regs.r[7]}};
    for (const auto& reg : general) {
        out.Put(reg.name);
        out.Hex(reg.value, 16);
        out.Char('\n');
    }
    out.Put("CS:RIP:");
    out.Hex(regs.cs, 4);
    out.Char(':');
    out.Hex(regs.rip, 16);
    out.EndLine();
    out.Put("SS:RSP:");
    out.Hex(regs.ss, 4);
    out.Char(':');
    out.Hex(regs.rsp, 16);
    out.Put("  RBP:");
    out.Hex(regs.rbp, 16);
    out.EndLine();
    out.Put("DS:");
    out.Hex(regs.ds, 4);
    out.Put("  ES:");
    out.Hex(regs.es, 4);
    out.Put("  FS:");
    out.Hex(regs.fs, 4);
    out.Put("  GS:");
    out.Hex(regs.gs, 4);
    out.EndLine();
    out.Put("Flags:");
    out.Hex(regs.flags, 8);
    out.EndLine();
}

// Call stack from the frame-pointer chain: the return address lies in the
// word after the saved frame pointer.
void WriteFrameChain(ReportWriter& out, const RegisterSet& regs) {
    out.EndLine();
    out.Put("Call stack:");
    out.EndLine();
    out.Put("Address   Frame\t Logical addr  Module");
    out.EndLine();
    uintptr_t pc = regs.rip;
    uintptr_t frame = regs.rbp;
    // The first line pairs the faulting instruction with the current frame pointer; each later
    // line uses the two words read from the frame before it. The limit of 256 lines bounds the
    // report after runaway recursion.
    for (int depth = 0; depth < 256; ++depth) {
        out.Hex(pc, 16);
        out.Put("  ");
        out.Hex(frame, 16);
        out.Put("  ");
        PutResolvedAddress(out, pc);
        out.EndLine();
        // RBP may hold anything at the time of a crash, for instance in code built without frame
        // pointers, so the frame is probed before it is read. Reading it directly could fault
        // inside the handler.
        if (frame % sizeof(uintptr_t) != 0 || !IsReadable(frame, 2 * sizeof(uintptr_t))) {
            break;
        }
        const uintptr_t* words = reinterpret_cast<const uintptr_t*>(frame);
        const uintptr_t nextFrame = words[0];
        pc = words[1];
        // The stack grows down, so a caller's frame lies at a higher address. Demanding a rising
        // address keeps a damaged chain from going round in a loop.
        if (nextFrame % sizeof(uintptr_t) != 0 || nextFrame <= frame ||
            !IsReadable(nextFrame, 2 * sizeof(uintptr_t))) {
            break;
        }
        frame = nextFrame;
    }
}

struct UnwindWalk {
    ReportWriter* out;
    uintptr_t faultPc;
    bool started;
    int frames;
};

_Unwind_Reason_Code WriteUnwoundFrame(_Unwind_Context* context, void* arg) {
    auto* walk = static_cast<UnwindWalk*>(arg);
    int beforeInsn = 0;
    const uintptr_t pc = _Unwind_GetIPInfo(context, &beforeInsn);
    // The first frames are the handler's own; the report starts at the
    // faulting instruction.
    if (!walk->started) {
        if (pc != walk->faultPc) {
            return _URC_NO_REASON;
        }
        walk->started = true;
    }
    if (pc == 0) {
        return _URC_END_OF_STACK;
    }
    ReportWriter& out = *walk->out;
    out.Hex(pc, 16);
    out.Put("  ");
    out.Hex(_Unwind_GetCFA(context), 16);
    out.Put("  ");
    Dl_info info{};
    // A known symbol gives its name and the distance from its start, such as Run+1C; otherwise the
    // line falls back to section and offset in the module.
    if (dladdr(reinterpret_cast<void*>(pc), &info) != 0 && info.dli_sname != nullptr &&
        info.dli_saddr != nullptr) {
        out.Put(info.dli_sname);
        out.Char('+');
        out.Hex(pc - reinterpret_cast<uintptr_t>(info.dli_saddr), 1);
    } else {
        PutResolvedAddress(out, pc);
    }
    out.EndLine();
    // 128 printed frames end the walk; the handler's own frames, skipped above, do not count.
    return ++walk->frames >= 128 ? _URC_END_OF_STACK : _URC_NO_REASON;
}

void WriteSymbolStack(ReportWriter& out, const RegisterSet& regs) {
    out.EndLine();
    out.Put("Call stack:");
    out.EndLine();
    out.Put("Address   Frame");
    out.EndLine();
    UnwindWalk walk{&out, regs.rip, false, 0};
    _Unwind_Backtrace(&WriteUnwoundFrame, &walk);
    if (!walk.started) {
        // The unwinder could not step out of the handler: at least the
        // faulting instruction.
        out.Hex(regs.rip, 16);
        out.Put("  ");
        out.Hex(regs.rbp, 16);
        out.Put("  ");
        PutResolvedAddress(out, regs.rip);
        out.EndLine();
    }
}

void GenerateExceptionReport(int signalNumber, const siginfo_t* info, const ucontext_t* context) {
    int fd = -1;
    if (g_state.logDirFd >= 0) {
        fd = openat(g_state.logDirFd, g_state.logName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        return;
    }
    ReportWriter out(fd);
    const RegisterSet regs = ReadRegisters(context);
    const uint32_t code = CExceptionHandler::ExceptionCodeFromSignal(
        signalNumber, info != nullptr ? info->si_code : 0,
        info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0, regs.rsp);
    const char* name = CExceptionHandler::ExceptionCodeName(code);
    // SIGABRT gives 0x40000015, which has no table entry, so the line shows the system's
    // description of the signal.
    if (*name == '\0') {
        name = sigdescr_np(signalNumber);
    }

    for (int i = 0; i < 69; ++i) {
        out.Char('=');
    }
    out.EndLine();
    PutPrefix(out);
    out.Put("Exception code: ");
    out.Hex(code, 8);
    out.Char(' ');
    out.Put(name);
    out.EndLine();
    PutPrefix(out);
    out.Put("Memory size: ");
    out.Dec(ResidentBytes());
    out.EndLine();
    // This is the address of the faulting instruction. The memory address it touched only helps to
    // choose the exception code above.
    out.Put("Fault address:  ");
    out.Hex(regs.rip, 16);
    out.Char(' ');
    char module[512];
    uint32_t section = 0;
    uintptr_t offset = 0;
    if (!CExceptionHandler::ResolveCodeAddress(regs.rip, module, sizeof(module), &section, &offset)) {
        module[0] = '\0';
        section = 0;
        offset = 0;
    }
    out.Hex(section, 2);
    out.Char(':');
    out.Hex(offset, 8);
    out.Char(' ');
    out.Put(module);
    out.EndLine();
    // Each part reaches the file before the next one begins, so a second fault while walking a
    // damaged stack loses only what follows.
    out.Flush();

    PutRegisters(out, regs);
    out.Flush();

    if (g_state.symbolsAvailable) {
        WriteSymbolStack(out, regs);
        out.EndLine();
    } else {
        out.Put("Dbghelp.DLL or its exported procs not found");
        out.EndLine();
        WriteFrameChain(out, regs);
    }
    out.Flush();
    close(fd);
}

void OnFaultSignal(int signalNumber, siginfo_t* info, void* rawContext) {
    // The handler can return to the interrupted code, which must find its errno unchanged.
    const int savedErrno = errno;
    const long thread = syscall(SYS_gettid);
    // The exchange admits one thread only. If that thread faults again inside the report with a
    // different signal, it arrives here with its own id, skips both branches and goes straight to
    // ending the process.
    if (!g_reportStarted.exchange(true)) {
        g_reportingThread.store(thread);
        GenerateExceptionReport(signalNumber, info, static_cast<const ucontext_t*>(rawContext));
    } else if (g_reportingThread.load() != thread) {
        // Another thread is writing the report and ends the process when it
        // is done; wait for that instead of ending it half-written.
        for (int i = 0; i < 100; ++i) {
            // 100 pauses of 100 ms bound the wait to about ten seconds, in case the report never
            // finishes.
            timespec pause{0, 100 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    // End the process as the signal would have without a handler: the fault
    // repeats (or the pending signal arrives) once the handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
    // A signal sent by kill or raise has a code of zero or less and does not repeat by itself, and
    // a trap continues after its instruction. The signal is blocked while its handler runs, so the
    // one raised here stays pending and takes the default action on return.
    if (info == nullptr || info->si_code <= 0 || signalNumber == SIGABRT || signalNumber == SIGTRAP) {
        raise(signalNumber);
    }
    errno = savedErrno;
}

// Used once at installation to find out whether the unwinder can step through frames at all.
_Unwind_Reason_Code CountFrame(_Unwind_Context*, void* arg) {
    ++*static_cast<int*>(arg);
    return _URC_NO_REASON;
}

} // namespace

CExceptionHandler::CExceptionHandler() {
    // Signal actions belong to the whole process, so a second object changes nothing while the
    // handler is installed. Installing again would save this handler as its own previous action.
    if (g_state.installed) {
        return;
    }
    g_reportStarted.store(false);
    g_reportingThread.store(0);

    time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) != nullptr) {
        g_state.utcOffsetSeconds = local.tm_gmtoff;
    }
    g_state.pageSizeBytes = sysconf(_SC_PAGESIZE);

    // The log's folder stays open; the file itself is opened at report time,
    // since rotation replaces it while the program runs.
    const std::string& logPath = g_ExceptionsLog.GetPath();
    const size_t slash = logPath.find_last_of('/');
    g_state.logDirFd = -1;
    g_state.logName[0] = '\0';
    // The name needs room for its NUL, which the copy below takes along: size - slash is the
    // name's length plus one. If the path has no slash or the name is too long, logDirFd stays -1
    // and no report is written.
    if (slash != std::string::npos && logPath.size() - slash - 1 < sizeof(g_state.logName)) {
        const std::string folder = slash == 0 ? std::string("/") : logPath.substr(0, slash);
        g_state.logDirFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        memcpy(g_state.logName, logPath.c_str() + slash + 1, logPath.size() - slash);
    }

    // Without a pipe each probe answers no, and the frame chain ends after its first line.
    // O_NONBLOCK keeps the handler from hanging on a read or write.
    if (pipe2(g_state.probePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        g_state.probePipe[0] = g_state.probePipe[1] = -1;
    }

    // Load the unwinder and bind the calls the handler makes now, while
    // allocation is still allowed.
    void* frames[4];
    backtrace(frames, 4);
    int unwound = 0;
    _Unwind_Backtrace(&CountFrame, &unwound);
    g_state.symbolsAvailable = unwound > 0;
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&OnFaultSignal), &info);
    (void)sigdescr_np(SIGSEGV);

    // A stack overflow leaves no stack for the handler: give it its own.
    g_state.altStackSizeBytes = 256 * 1024;
    void* stack =
        mmap(nullptr, g_state.altStackSizeBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    g_state.altStack = stack == MAP_FAILED ? nullptr : stack;
    // An alternate stack applies to the calling thread only; other threads run the handler on the
    // stack they have. If the mapping failed, the handler is installed all the same.
    if (g_state.altStack != nullptr) {
        stack_t alt{};
        alt.ss_sp = g_state.altStack;
        alt.ss_size = g_state.altStackSizeBytes;
        sigaltstack(&alt, &g_state.previousAltStack);
    }

    struct sigaction action {};
    action.sa_sigaction = &OnFaultSignal;
    // SA_SIGINFO passes the fault details and the registers, and SA_ONSTACK selects the alternate
    // stack. The empty mask blocks just the signal being handled, so a different fault during the
    // report still reaches OnFaultSignal.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i) {
        sigaction(kSignals[i], &action, &g_state.previousActions[i]);
    }
    g_state.installed = true;
}

CExceptionHandler::~CExceptionHandler() {
    if (!g_state.installed) {
        return;
    }
    // The order matters: first the signals stop reaching the handler, then its stack is taken out
    // of use and unmapped, then the descriptors are closed. Unmapping first would leave a late
    // signal without a stack to run on.
    for (size_t i = 0; i < kSignalCount; ++i) {
        sigaction(kSignals[i], &g_state.previousActions[i], nullptr);
    }
    if (g_state.altStack != nullptr) {
        sigaltstack(&g_state.previousAltStack, nullptr);
        munmap(g_state.altStack, g_state.altStackSizeBytes);
        g_state.altStack = nullptr;
    }
    for (int& fd : g_state.probePipe) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
    if (g_state.logDirFd >= 0) {
        close(g_state.logDirFd);
        g_state.logDirFd = -1;
    }
    g_state.installed = false;
}

// Chooses between the two call stack writers. Installation sets the flag from its own unwinder
// check, so a call made before that has no lasting effect.
void CExceptionHandler::SetSymbolsAvailable(bool available) {
    g_state.symbolsAvailable = available;
}

uint32_t CExceptionHandler::ExceptionCodeFromSignal(int signalNumber, int signalCode, uintptr_t faultAddress,
                                                    uintptr_t stackPointer) {
    switch (signalNumber) {
    case SIGSEGV: {
        // A frame touches its locals up to its own size away from the stack
        // pointer; no frame of the programs comes near 64 KiB.
        constexpr uintptr_t kNearBytes = 64 * 1024;
        // Both tests add instead of subtracting, which would wrap for small addresses. With the
        // stack pointer at 0x7FFC00010000, a fault at 0x7FFC0000FFF8 lies 8 bytes below it and
        // counts as a stack overflow; a fault at 0x10 is an access violation, and so is address 0.
        const bool nearStack = faultAddress != 0 && faultAddress + kNearBytes >= stackPointer &&
                               faultAddress <= stackPointer + kNearBytes;
        return nearStack ? 0xC00000FD : 0xC0000005;
    }
    case SIGBUS:
        // Only a misaligned access has a code of its own; other bus errors, such as reading a
        // mapped file past its end, count as a failed page load.
        return signalCode == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGFPE:
        switch (signalCode) {
        case FPE_INTDIV:
            return 0xC0000094;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        case FPE_FLTSUB:
            return 0xC000008C;
        default:
            return 0xC0000090;
        }
    case SIGILL:
        return (signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG) ? 0xC0000096 : 0xC000001D;
    case SIGTRAP:
        return signalCode == TRAP_TRACE ? 0x80000004 : 0x80000003;
    case SIGABRT:
        return kFatalAppExit;
    default:
        return 0;
    }
}

bool CExceptionHandler::ResolveCodeAddress(uintptr_t address, char* moduleName, size_t moduleNameSize,
                                           uint32_t* section, uintptr_t* offset) {
    if (moduleName == nullptr || moduleNameSize == 0 || section == nullptr || offset == nullptr) {
        return false;
    }
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fbase == nullptr) {
        return false;
    }
    const size_t nameLength = strnlen(info.dli_fname, moduleNameSize - 1);
    memcpy(moduleName, info.dli_fname, nameLength);
    moduleName[nameLength] = '\0';

    // The module's program headers lie in its first mapped page, right
    // behind the ELF header.
    const uintptr_t base = reinterpret_cast<uintptr_t>(info.dli_fbase);
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(base);
    // From here on a failure leaves moduleName filled in, so a caller must go by the return value.
    if (memcmp(header->e_ident, ELFMAG, SELFMAG) != 0) {
        return false;
    }
    const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(base + header->e_phoff);
    uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < header->e_phnum; ++i) {
        if (segments[i].p_type == PT_LOAD && segments[i].p_vaddr < lowest) {
            lowest = segments[i].p_vaddr;
        }
    }
    if (lowest == UINTPTR_MAX) {
        return false;
    }
    const uintptr_t pageMask =
        static_cast<uintptr_t>(g_state.pageSizeBytes > 0 ? g_state.pageSizeBytes : 4096) - 1;
    // The bias is the distance from the addresses in the module file to those in memory. For a
    // module linked at 0 it equals base; for one linked at 0x400000 and loaded there it is 0.
    const uintptr_t bias = base - (lowest & ~pageMask);
    const uintptr_t relative = address - bias;
    uint32_t number = 0;
    for (int i = 0; i < header->e_phnum; ++i) {
        const ElfW(Phdr)& segment = segments[i];
        if (segment.p_type != PT_LOAD) {
            continue;
        }
        // Loadable segments count from 1, which leaves 0 to mean unresolved. With a bias of
        // 0x7F0000000000 and segments at 0 (size 0x800) and 0x1000 (size 0x900), the address bias
        // + 0x1234 gives section 2 and offset 0x234.
        ++number;
        const uintptr_t size = segment.p_filesz > segment.p_memsz ? segment.p_filesz : segment.p_memsz;
        if (relative >= segment.p_vaddr && relative <= segment.p_vaddr + size) {
            *section = number;
            *offset = relative - segment.p_vaddr;
            return true;
        }
    }
    return false;
}
