#include "platform/signals.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/disk.h"
#include "platform/spawn.h"
#include "support/temp_drive.h"

namespace disk = platform::disk;
namespace signals = platform::signals;

namespace {

constexpr rlim_t kLimit = 1024;

// Runs `body` in a forked child and gives its exit code, or 128 + the
// signal that ended it.
int in_child(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string name_of(int sig) {
    const char* name = sigabbrev_np(sig);
    return name ? name : "signal " + std::to_string(sig);
}

void limit_file_size() {
    const rlimit limit{kLimit, kLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// The writes a save makes, through the disk layer, past the file-size
// limit: they stop at the limit and fail with EFBIG, and the process goes
// on to report it.
TEST(FileSizeLimit, ASaveFailsWithEfbigAndTheProcessLives) {
    qel_test::TempDrive drive("qel_fsize");
    const int code = in_child([] {
        limit_file_size();
        const int handle = disk::open_file("A:\\BIG.TXT", disk::Access::write);
        if (handle < 0) return 10;
        const std::string data(3 * kLimit, 'x');
        if (disk::write_file(handle, data.data(), data.size()) != static_cast<long>(kLimit)) {
            return 11;
        }
        errno = 0;
        if (disk::write_file(handle, "y", 1) != -1) return 12;
        if (errno != EFBIG) return 13;
        return disk::close_file(handle) == 0 ? 0 : 14;
    });
    EXPECT_EQ(code, 0) << "128 + " << SIGXFSZ << " is death by the file-size limit";
    EXPECT_EQ(drive.get("big.txt"), std::string(kLimit, 'x'));
}

// With the handlers taken: what the process itself causes (a write past
// the limit, a write to a pipe nobody reads) fails the write and ends
// nothing; the same signals sent from outside, and the other requests, ask
// for an end. The child's exit code is the end signal asked for.
TEST(EndingSignals, OwnWritesFailAndSignalsFromOutsideAskForAnEnd) {
    struct Case {
        int sig;
        bool from_outside;
        int expected_end;
    };
    const Case cases[] = {
        {SIGXFSZ, false, 0},          {SIGPIPE, false, 0},        {SIGXFSZ, true, SIGXFSZ},
        {SIGPIPE, true, SIGPIPE},     {SIGUSR1, true, SIGUSR1},   {SIGALRM, true, SIGALRM},
        {SIGVTALRM, true, SIGVTALRM}, {SIGRTMIN, true, SIGRTMIN},
    };
    char tmpl[] = "/tmp/qel_sig_XXXXXX";
    const int file = mkstemp(tmpl);
    ASSERT_GE(file, 0);
    unlink(tmpl);
    for (const Case& c : cases) {
        SCOPED_TRACE(name_of(c.sig) + (c.from_outside ? " from outside" : ""));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            signals::take_ending_signals({});
            if (!c.from_outside && c.sig == SIGXFSZ) {
                limit_file_size();
                const std::string data(2 * kLimit, 'x');
                if (pwrite(file, data.data(), data.size(), 0) != static_cast<ssize_t>(kLimit))
                    _exit(20);
                if (pwrite(file, "y", 1, kLimit) != -1 || errno != EFBIG) _exit(21);
            } else if (!c.from_outside) {
                int p[2];
                if (pipe(p) != 0) _exit(22);
                close(p[0]);
                if (write(p[1], "y", 1) != -1 || errno != EPIPE) _exit(23);
            }
            if (write(ready[1], "r", 1) != 1) _exit(24);
            // An own signal came with the write; one from outside is awaited.
            for (int i = 0; c.from_outside && i < 5000 && !signals::end_signal(); ++i) {
                usleep(1000);
            }
            _exit(signals::end_signal());
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child died before it was ready";
        close(ready[0]);
        if (c.from_outside) kill(pid, c.sig);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.expected_end);
    }
    close(file);
}

// The bits of a /proc status mask ("SigIgn:\t0000000000001000").
std::uint64_t mask_of(const std::string& status, const std::string& field) {
    std::istringstream in(status);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stoull(line.substr(field.size() + 1), 0, 16);
    }
    return 0;
}

bool has(std::uint64_t mask, int sig) {
    return (mask >> (sig - 1)) & 1;
}

// A child gets back at their default the signals the program changed: the
// file-size signal it ignores, the interrupts it ignores while it waits.
// One the program was given ignored and left alone stays ignored.
TEST(ChildSignals, WhatTheProgramChangedIsTheDefaultAgain) {
    qel_test::TempDrive drive("qel_childsig");
    struct sigaction now {};
    sigaction(SIGXFSZ, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN) << "the disk layer ignores the file-size signal";
    struct sigaction ignore {
    }, saved{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGUSR2, &ignore, &saved);
    const std::string out = drive.host("status");
    const int code =
        platform::spawn::run("/bin/sh", {"-c", "exec cat /proc/self/status > \"$1\"", "sh", out});
    sigaction(SIGUSR2, &saved, nullptr);
    ASSERT_EQ(code, 0);

    const std::uint64_t ignored = mask_of(drive.get("status"), "SigIgn");
    for (const int sig : {SIGXFSZ, SIGINT, SIGQUIT}) {
        EXPECT_FALSE(has(ignored, sig)) << name_of(sig);
    }
    EXPECT_TRUE(has(ignored, SIGUSR2));
}

}  // namespace
