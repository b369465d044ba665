// The real programs on a real terminal: each test runs one under a tmux
// server of its own, types into it as a user (or a paste) would, and reads
// the pane, the terminal's modes and the files it leaves. Skipped where
// tmux is missing.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The programs under test; QEL_TEST_BIN_DIR may name another build's.
const fs::path kBin = getenv("QEL_TEST_BIN_DIR") ? getenv("QEL_TEST_BIN_DIR") : QEL_BIN_DIR;

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool have_tmux() {
    return std::system("tmux -V >/dev/null 2>&1") == 0;
}

// Waits for a condition; the limit only ends a test that went wrong.
bool eventually(const std::function<bool()>& done, int seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

class Terminal {
  public:
    // Starts `command` in a fresh folder on a `columns` by `rows` terminal.
    explicit Terminal(const std::string& command, int rows = 25, int columns = 80) {
        char tmpl[] = "/tmp/qel-term-XXXXXX";
        dir_ = mkdtemp(tmpl);
        // The server's socket lives in the test's folder and goes with it.
        socket_ = (dir_ / ".tmux").string();
        command_ = command;
        rows_ = rows;
        columns_ = columns;
    }
    ~Terminal() {
        tmux("kill-server");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    const fs::path& dir() const { return dir_; }

    void start() {
        tmux("new-session -d -x " + std::to_string(columns_) + " -y " + std::to_string(rows_) +
             " -s t -c " + dir_.string() + " '" + command_ + "'");
        tty_ = run(tmux_prefix() + " display -p -t t '#{pane_tty}'");
        while (!tty_.empty() && tty_.back() == '\n') tty_.pop_back();
    }

    // The bytes arrive as one paste, not key by key.
    void paste(const std::string& bytes) {
        const fs::path file = dir_ / ".keys";
        std::ofstream(file, std::ios::binary) << bytes;
        tmux("load-buffer -b keys " + file.string());
        tmux("paste-buffer -d -r -b keys -t t");
    }

    // Keys by tmux's own names (KPEnter, KP5), as typed on the keyboard.
    void send_keys(const std::string& names) { tmux("send-keys -t t " + names); }

    std::string screen() { return run(tmux_prefix() + " capture-pane -p -t t"); }
    // What the program writes from now on goes to a file as well, as bytes.
    void record_output() { tmux("pipe-pane -o -t t 'cat >> " + (dir_ / ".out").string() + "'"); }
    std::string output() const {
        std::ifstream in(dir_ / ".out", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool shows(const std::string& text) { return screen().find(text) != std::string::npos; }
    bool running() {
        return std::system((tmux_prefix() + " has-session -t t 2>/dev/null").c_str()) == 0;
    }
    void resize(int rows, int cols = 80) {
        tmux("resize-window -t t -x " + std::to_string(cols) + " -y " + std::to_string(rows));
    }
    // The terminal goes away under the program: its pty is closed.
    void close() { tmux("kill-server"); }

    // The terminal's line discipline as `stty -a` reports it.
    std::string modes() { return run("stty -a -F " + tty_); }
    // Whether the pane shows its main screen, not the alternate one.
    bool main_screen() {
        return run(tmux_prefix() + " display -p -t t '#{alternate_on}'") == "0\n";
    }
    bool cooked() {
        const std::string m = modes();
        return m.find(" icanon") != std::string::npos && m.find(" echo ") != std::string::npos;
    }
    // The processes on this terminal, for a failure's message.
    std::string processes() {
        return run("ps -o pid,pgid,tpgid,stat,wchan:20,comm -t " + tty_name());
    }
    // The pid of the program named `name` on this terminal.
    pid_t pid_of(const std::string& name) {
        return static_cast<pid_t>(std::atoi(run("pgrep -t " + tty_name() + " -x " + name).c_str()));
    }

  private:
    std::string tty_name() const { return tty_.substr(tty_.rfind("/dev/") == 0 ? 5 : 0); }
    std::string tmux_prefix() const { return "tmux -S " + socket_ + " -f /dev/null"; }
    void tmux(const std::string& args) {
        [[maybe_unused]] int rc =
            std::system((tmux_prefix() + " " + args + " >/dev/null 2>&1").c_str());
    }

    fs::path dir_;
    std::string socket_, command_, tty_;
    int rows_ = 25;
    int columns_ = 80;
};

std::string repeat(const std::string& key, int n) {
    std::string out;
    out.reserve(key.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out += key;
    return out;
}

const std::string kRight = "\x1b[C", kDown = "\x1b[B", kF4 = "\x1bOS", kEsc = "\x1b";
const std::string kF1 = "\x1bOP", kF3 = "\x1bOR", kEnter = "\r";

// Starts QEL on box.txt, whose first line is "abc", and draws `steps` (1
// or 2) steps of a line over it; the pid of QEL, or 0 when it did not get
// that far.
pid_t start_and_draw(Terminal& term, int steps = 2) {
    term.start();
    if (!eventually([&] { return term.shows("BOX.TXT"); })) return 0;
    term.paste("1" + repeat(kRight, steps));
    std::string drawn;
    for (int i = 0; i < steps; ++i) drawn += "\u2500";
    drawn += std::string("abc").substr(static_cast<std::size_t>(steps));
    if (!eventually([&] { return term.shows(drawn); })) return 0;
    return term.pid_of("qel");
}

class TerminalSession : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    }
};

// 10,001 keys in one paste: every one draws, in order, and the last saves.
TEST_F(TerminalSession, QelTakesEveryKeyOfABurst) {
    constexpr int kRights = 250, kDowns = 9749;
    Terminal term("exec " + (kBin / "qel").string() + " box.txt");
    // Lines enough that no Down is refused: a refusal drops the keys typed
    // ahead, as it should.
    std::ofstream(term.dir() / "box.txt", std::ios::binary) << repeat("\r\n", kDowns + 1);
    term.start();
    ASSERT_TRUE(eventually([&] { return term.shows("BOX.TXT"); }));
    term.paste("1" + repeat(kRight, kRights) + repeat(kDown, kDowns) + kF4);
    ASSERT_TRUE(eventually([&] { return !term.running(); }, 120));

    std::string expected = std::string(kRights, '\xC4') + "\xBF\r\n";
    for (int line = 2; line <= kDowns; ++line) expected += std::string(kRights, ' ') + "\xB3\r\n";
    expected += "\r\n";  // the file's last empty line, which the drawing did not touch
    const std::string got = read_file(term.dir() / "box.txt");
    EXPECT_TRUE(got == expected) << "the drawing lost keys: " << got.size() << " bytes for "
                                 << expected.size() << "\n"
                                 << got.substr(0, 600);
}

// A beep drops the keys typed ahead, however many arrived with it.
TEST_F(TerminalSession, QelFlushDropsTheWholeBurst) {
    Terminal term("exec " + (kBin / "qel").string() + " box.txt");
    std::ofstream(term.dir() / "QEL.FSP") << "B=Y\r\n";
    term.start();
    ASSERT_TRUE(eventually([&] { return term.shows("BOX.TXT"); }));
    term.paste("1\x02" + repeat(kRight, 100));  // Ctrl-B has no command: it beeps
    ASSERT_TRUE(eventually([&] { return term.shows("C 1 "); }));
    term.paste(kRight + kF4);
    ASSERT_TRUE(eventually([&] { return !term.running(); }));
    EXPECT_EQ(read_file(term.dir() / "box.txt"), "\xC4\r\n");
}

// Started from a folder of its own, QEL browses it, finds its help beside
// the program, opens a file and comes back to the list.
TEST_F(TerminalSession, QelBrowsesAndFindsItsHelpFromAnyFolder) {
    Terminal term("exec " + (kBin / "qel").string());
    std::ofstream(term.dir() / "note.txt") << "a note\r\n";
    fs::create_directory(term.dir() / "sub");
    term.start();
    ASSERT_TRUE(eventually([&] { return term.shows("NOTE.TXT"); })) << term.screen();
    term.paste(kF1);
    ASSERT_TRUE(eventually([&] { return term.shows("The directory browser"); })) << term.screen();
    term.paste(kEsc);
    ASSERT_TRUE(eventually([&] { return term.shows("Dir="); })) << term.screen();
    // In column order the list is ↑.., ↓SUB, NOTE.TXT.
    term.paste(kRight + kRight + kEnter);
    ASSERT_TRUE(eventually([&] { return term.shows("a note"); })) << term.screen();
    term.paste(kF3);
    ASSERT_TRUE(eventually([&] { return term.shows("Dir="); })) << term.screen();
    term.paste(kF3);
    ASSERT_TRUE(eventually([&] { return !term.running(); }));
}

TEST_F(TerminalSession, JorkeyShowsTheLastKeyOfABurst) {
    std::string keys;
    for (int i = 0; i < 9999; ++i) keys += static_cast<char>('a' + i % 25);
    keys += 'Z';
    Terminal term("exec " + (kBin / "jorkey").string());
    term.start();
    ASSERT_TRUE(eventually([&] { return term.shows("Enter Key =>"); }));
    term.paste(keys);
    EXPECT_TRUE(eventually([&] { return term.shows("Char (dec)    C   =    90"); }))
        << term.screen();
    term.paste(kEsc);
    ASSERT_TRUE(eventually([&] { return term.shows("Char (dec)    C   =     1"); }));
    term.paste(kEsc);
    EXPECT_TRUE(eventually([&] { return !term.running(); }));
}

// tmux sends the keypad as typed unless the program puts it in application
// mode: then keypad Enter is keypad Enter, not a bare CR or LF, and the
// keypad's digits and operators keep their own key words.
TEST_F(TerminalSession, TheKeypadKeepsItsOwnKeys) {
    struct Key {
        const char* name;
        const char* word;  // as JORKEY shows it, low byte first
    };
    const Key keys[] = {
        {"KPEnter", "0DE0"}, {"KP+", "2B4E"}, {"KP-", "2D4A"}, {"KP*", "2A37"}, {"KP/", "2FE0"},
        {"KP0", "3052"},     {"KP5", "354C"}, {"KP9", "3949"}, {"KP.", "2E53"},
    };
    Terminal term("exec " + (kBin / "jorkey").string());
    term.start();
    ASSERT_TRUE(eventually([&] { return term.shows("Enter Key =>"); }));
    for (const Key& k : keys) {
        SCOPED_TRACE(k.name);
        term.send_keys(k.name);
        EXPECT_TRUE(eventually([&] {
            return term.shows(std::string("JORKEY return Scan=") + k.word);
        })) << term.screen();
        term.send_keys("a");  // a key between, so the same word shows anew
        ASSERT_TRUE(eventually([&] { return term.shows("JORKEY return Scan=611E"); }));
    }
}

// 10,000 keys move the three values by counts that each wrap at 64.
TEST_F(TerminalSession, QelmixTakesEveryKeyOfABurst) {
    Terminal term("exec " + (kBin / "qelmix").string());
    term.start();
    ASSERT_TRUE(eventually([&] { return term.shows("Color Mixer"); }));
    term.paste(repeat(kRight, 3000) + kDown + repeat(kRight, 3500) + kDown + repeat(kRight, 3498));
    // 3000, 3500 and 3498 modulo 64: blue 56, green 44, red 42.
    EXPECT_TRUE(eventually([&] { return term.shows("382C2A"); })) << term.screen();
}

// A block read that fails (a list that names the process's memory reads
// with EIO) ends QELMIX with 16; its report is on the terminal after the
// program has given the terminal back, in the terminal's own characters.
TEST_F(TerminalSession, QelmixShowsTheDirectAccessReportAfterItEnds) {
    Terminal term((kBin / "qelmix").string() + "; echo \"ended with $?\"; sleep 60");
    fs::create_symlink("/proc/self/mem", term.dir() / "RGB.TXT");
    term.start();
    ASSERT_TRUE(eventually([&] { return term.shows("Color Mixer"); }));
    term.paste(kF4);
    ASSERT_TRUE(eventually([&] { return term.shows("ended with 16"); })) << term.screen();
    const std::string screen = term.screen();
    EXPECT_EQ(screen.find("Color Mixer"), std::string::npos) << screen;
    for (const char* line :
         {"\u2554\u2550\u2550\u2550", "\u2551 Direct access ERROR was detected! \u2551",
          "\u2551 Routine: MDRDAR    Error code: 30 \u2551",
          "\u2551 Execution TERMINATED due to error \u2551", "\u255a\u2550\u2550\u2550"}) {
        EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
    }
    EXPECT_TRUE(term.cooked()) << term.modes();
}

// Each program works in the terminal as it opens, 80x24, and in a tmux
// pane a row shorter still where its screen fits.
TEST_F(TerminalSession, EveryProgramRunsAt80x24) {
    struct Case {
        const char* program;
        int rows;
        const char* top;     // on the first row
        const char* bottom;  // on the last row, or "" for none
    };
    const Case cases[] = {
        {"qel", 24, "Tamsolt's little Box Painter", "F10=Menu"},
        {"qel", 23, "Tamsolt's little Box Painter", "F10=Menu"},
        {"qelmix", 24, "\u2554\u2550", ""},
        {"jorkey", 24, "Keyboard scan codes", ""},
        {"qelatr", 23, "QELATR detected VGA", "Enter <Return> to end program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " at 80x" + std::to_string(c.rows));
        Terminal term("exec " + (kBin / c.program).string() + " box.txt", c.rows);
        std::ofstream(term.dir() / "box.txt", std::ios::binary) << "abc\r\n";
        term.start();
        ASSERT_TRUE(eventually([&] { return term.shows(c.top); })) << term.screen();
        std::vector<std::string> rows;
        std::istringstream lines(term.screen());
        for (std::string line; std::getline(lines, line);) rows.push_back(line);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.rows));
        EXPECT_NE(rows.front().find(c.top), std::string::npos) << term.screen();
        if (*c.bottom) {
            EXPECT_NE(rows.back().find(c.bottom), std::string::npos) << term.screen();
        }
        EXPECT_FALSE(term.shows("needs a terminal"));
    }
}

// QEL fills a big window, and a resize redraws it at the new size with
// the drawing kept; a drawing past the old edges is saved.
TEST_F(TerminalSession, QelFillsTheWindowAndFollowsAResize) {
    Terminal term("exec " + (kBin / "qel").string() + " box.txt", 24);
    std::ofstream(term.dir() / "box.txt", std::ios::binary) << "abc\r\n";
    term.start();
    ASSERT_TRUE(eventually([&] { return term.shows("F10=Menu"); }));
    term.resize(60, 200);
    const auto last_row = [&term] {
        const std::string screen = term.screen();
        std::vector<std::string> rows;
        std::istringstream lines(screen);
        for (std::string line; std::getline(lines, line);) rows.push_back(line);
        return rows.size() == 60 ? rows.back() : std::string();
    };
    ASSERT_TRUE(eventually([&] { return last_row().find("F10=Menu") != std::string::npos; }))
        << term.screen();
    term.paste("1" + repeat(kRight, 150) + repeat(kDown, 40) + kF4);
    ASSERT_TRUE(eventually([&] { return !term.running(); }));
    const std::string saved = read_file(term.dir() / "box.txt");
    const std::string first = std::string(150, '\xC4') + "\xBF\r\n";
    EXPECT_EQ(saved.substr(0, first.size()), first);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 40);
}

// While the terminal is too small the keys wait; they act once it is large
// enough again and the screen is drawn. The program never asks the terminal
// to change its size.
TEST_F(TerminalSession, KeysWaitWhileTheTerminalIsTooSmall) {
    Terminal term("sleep 0.3; exec " + (kBin / "qelmix").string(), 22);
    term.start();
    term.record_output();
    ASSERT_TRUE(
        eventually([&] { return term.shows("needs a terminal of 80x23; this one is 80x22"); }));
    EXPECT_NE(term.output().find("needs a terminal"), std::string::npos);
    EXPECT_EQ(term.output().find("\x1b[8;"), std::string::npos);
    term.paste(kRight + kEsc);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(term.running()) << "Esc acted on the hidden screen";
    term.resize(23);
    EXPECT_TRUE(eventually([&] { return !term.running(); }));
}

TEST_F(TerminalSession, SignalsGiveTheTerminalBack) {
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        Terminal term((kBin / "jorkey").string() + "; sleep 60");
        term.start();
        ASSERT_TRUE(eventually([&] { return term.shows("Enter Key =>"); }));
        const pid_t pid = term.pid_of("jorkey");
        ASSERT_GT(pid, 0);
        EXPECT_FALSE(term.cooked());
        kill(pid, sig);
        EXPECT_TRUE(eventually([&] { return term.cooked(); })) << term.modes();
        EXPECT_TRUE(eventually([&] { return !term.shows("Enter Key =>"); }));
    }
}

// A stop gives the shell a cooked terminal and the main screen; going on
// takes the terminal again and draws the whole screen.
TEST_F(TerminalSession, StopAndContinue) {
    Terminal term((kBin / "jorkey").string() + "; sleep 60");
    term.start();
    ASSERT_TRUE(eventually([&] { return term.shows("Enter Key =>"); }));
    const pid_t pid = term.pid_of("jorkey");
    ASSERT_GT(pid, 0);
    kill(pid, SIGTSTP);
    EXPECT_TRUE(eventually([&] { return term.cooked(); })) << term.modes();
    EXPECT_TRUE(eventually([&] { return !term.shows("Enter Key =>"); }));
    kill(pid, SIGCONT);
    EXPECT_TRUE(eventually([&] { return !term.cooked() && term.shows("Enter Key =>"); }))
        << term.screen();
    term.paste("q");
    EXPECT_TRUE(eventually([&] { return term.shows("Char (dec)    C   =   113"); }));
}

// A terminal of our own on a pty, which answers the start-up queries only
// when the screen is already drawn: the program must not wait for them,
// and must take them when they come.
class PtyTerminal {
  public:
    explicit PtyTerminal(const fs::path& program) {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            setenv("TERM", "xterm-256color", 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~PtyTerminal() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool started() const { return pid_ > 0; }
    void type(const std::string& bytes) {
        [[maybe_unused]] ssize_t n = write(master_, bytes.data(), bytes.size());
    }
    // Reads what the program sends until `text` has come, or the program
    // ends or the limit passes.
    bool read_until(const std::string& text, int seconds = 10) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (output.find(text, checked_) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= until) return false;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return false;
            output.append(buf, static_cast<std::size_t>(n));
        }
        checked_ = output.find(text, checked_) + text.size();
        return true;
    }
    int wait_exit() {
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until) return -1;
            char buf[4096];
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && read(master_, buf, sizeof buf) > 0) continue;
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output;

  private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::size_t checked_ = 0;
};

TEST(TerminalStart, DrawsBeforeTheAnswersAndTakesThemLate) {
    PtyTerminal term(kBin / "jorkey");
    ASSERT_TRUE(term.started());
    ASSERT_TRUE(term.read_until("\x1b[c"));        // the questions
    ASSERT_TRUE(term.read_until("Enter Key =>"));  // drawn without an answer
    term.type("\x1b[?0u\x1b[?62;22c");             // kitty keyboard, then the end mark
    ASSERT_TRUE(term.read_until("\x1b[>27u")) << "the keyboard flags were not pushed";
    term.type("\x1b[27u\x1b[27u");  // Esc twice, as kitty reports it
    ASSERT_TRUE(term.read_until("\x1b[<u")) << "the keyboard flags were not popped";
    EXPECT_EQ(term.wait_exit(), 0);
}

bool alive(pid_t pid) {
    return kill(pid, 0) == 0;
}

const std::string kDrawn =
    "\xC4\xC4"
    "c\r\n";  // "abc" with two single lines drawn over it

// Every signal that would end QEL, requests from outside and faults alike:
// the work goes beside the file, the file is left as it was, the terminal
// is cooked and on its main screen again, QEL dies of the signal; the next
// start says where the work is.
struct EndingSignal {
    int sig;
    const char* name;
};

std::vector<EndingSignal> ending_signals() {
    return {{SIGTERM, "TERM"},     {SIGHUP, "HUP"},   {SIGINT, "INT"},   {SIGALRM, "ALRM"},
            {SIGUSR1, "USR1"},     {SIGUSR2, "USR2"}, {SIGPIPE, "PIPE"}, {SIGXFSZ, "XFSZ"},
            {SIGVTALRM, "VTALRM"}, {SIGPROF, "PROF"}, {SIGXCPU, "XCPU"}, {SIGPWR, "PWR"},
            {SIGRTMIN, "RTMIN"},   {SIGSEGV, "SEGV"}, {SIGQUIT, "QUIT"}, {SIGABRT, "ABRT"},
            {SIGBUS, "BUS"},       {SIGFPE, "FPE"},   {SIGILL, "ILL"},   {SIGTRAP, "TRAP"},
            {SIGSYS, "SYS"}};
}

void PrintTo(const EndingSignal& s, std::ostream* os) {
    *os << "SIG" << s.name;
}

class EndRequestsKeepEmergencyCopies : public TerminalSession,
                                       public ::testing::WithParamInterface<EndingSignal> {};

TEST_P(EndRequestsKeepEmergencyCopies, AndGiveTheTerminalBack) {
    const int sig = GetParam().sig;
    const std::string qel = (kBin / "qel").string() + " box.txt";
    Terminal term("ulimit -c 0; " + qel + "; echo \"ended by $?\"; read x; " + qel);
    std::ofstream(term.dir() / "box.txt", std::ios::binary) << "abc\r\n";
    const pid_t pid = start_and_draw(term);
    ASSERT_GT(pid, 0) << term.screen();
    kill(pid, sig);
    EXPECT_TRUE(eventually([&] { return !alive(pid); }));
    EXPECT_TRUE(eventually([&] { return term.cooked(); })) << term.modes();
    EXPECT_TRUE(eventually([&] { return term.shows("ended by " + std::to_string(128 + sig)); }))
        << term.screen();
    EXPECT_TRUE(term.main_screen());
    EXPECT_EQ(read_file(term.dir() / "box.txt.sav"), kDrawn);
    EXPECT_EQ(read_file(term.dir() / "box.txt"), "abc\r\n");
    term.paste("\r");
    EXPECT_TRUE(eventually([&] { return term.shows("Unsaved work was kept in box.txt.sav"); }))
        << term.screen();
}

INSTANTIATE_TEST_SUITE_P(Signals, EndRequestsKeepEmergencyCopies,
                         ::testing::ValuesIn(ending_signals()),
                         [](const auto& info) { return std::string(info.param.name); });

// Signals the shell left ignored: a request that QEL did not take before
// stays ignored, as the parent meant it; SIGHUP still ends QEL with its
// work kept.
TEST_F(TerminalSession, SignalsIgnoredAtStart) {
    Terminal term("trap \"\" USR1 HUP; " + (kBin / "qel").string() +
                  " box.txt; echo \"ended by $?\"; read x");
    std::ofstream(term.dir() / "box.txt", std::ios::binary) << "abc\r\n";
    const pid_t pid = start_and_draw(term, 1);
    ASSERT_GT(pid, 0) << term.screen();
    kill(pid, SIGUSR1);
    term.paste(kRight);
    EXPECT_TRUE(eventually([&] { return term.shows("\u2500\u2500c"); })) << term.screen();
    kill(pid, SIGHUP);
    EXPECT_TRUE(eventually([&] { return term.shows("ended by 129"); })) << term.screen();
    EXPECT_TRUE(term.cooked()) << term.modes();
    EXPECT_EQ(read_file(term.dir() / "box.txt.sav"), kDrawn);
}

// A save past the file-size limit fails and says so: the kernel's SIGXFSZ
// for the write does not end QEL, which goes on until it is ended.
TEST_F(TerminalSession, ASavePastTheFileSizeLimitFailsAndQelGoesOn) {
    Terminal term("ulimit -f 1; XDG_STATE_HOME=\"$PWD/state\" " + (kBin / "qel").string() +
                  " box.txt; echo \"ended by $?\"; sleep 60");
    const std::string text = "abc\r\n" + repeat(std::string(98, 'x') + "\r\n", 30);
    std::ofstream(term.dir() / "box.txt", std::ios::binary) << text;
    const pid_t pid = start_and_draw(term, 1);
    ASSERT_GT(pid, 0) << term.screen();
    term.paste(kF4);
    EXPECT_TRUE(eventually([&] { return term.shows("Not saved"); })) << term.screen();
    ASSERT_TRUE(alive(pid)) << term.screen();
    kill(pid, SIGTERM);
    EXPECT_TRUE(eventually([&] { return term.shows("ended by " + std::to_string(128 + SIGTERM)); }))
        << term.screen();
    EXPECT_EQ(read_file(term.dir() / "box.txt"), text);
}

// What /proc says of a process: its state, its process group and the
// foreground process group of its terminal.
struct ProcessInfo {
    char state = 0;
    pid_t group = 0;
    pid_t foreground = 0;
};

ProcessInfo process_info(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name_end = stat.rfind(')');
    ProcessInfo info;
    if (name_end == std::string::npos) return info;
    std::istringstream in(stat.substr(name_end + 1));
    pid_t parent = 0, session = 0;
    int tty = 0;
    in >> info.state >> parent >> info.group >> session >> tty >> info.foreground;
    return info;
}

// Alive and not a zombie that no one reaped yet.
bool running(pid_t pid) {
    const char state = process_info(pid).state;
    return state != 0 && state != 'Z';
}

// A stand-in for the external editor, run by T: `body` in a shell script.
void stand_in_editor(const Terminal& term, const std::string& body) {
    const fs::path editor = term.dir() / "editor";
    std::ofstream(editor) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(editor, fs::perms::owner_all);
}

// The editor has the terminal's foreground in a process group of its own.
bool has_the_terminal(pid_t editor) {
    const ProcessInfo info = process_info(editor);
    return info.group == editor && info.foreground == editor;
}

const std::string kWithEditor = "VISUAL=\"$PWD/editor\" ";

// An end while the editor runs ends the editor too, whatever it does with
// the terminal, and QEL gives the terminal back in full and keeps the work.
TEST_F(TerminalSession, AnEndWhileTheEditorRunsEndsItToo) {
    for (const int sig : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(sig);
        Terminal term(kWithEditor + (kBin / "qel").string() +
                      " box.txt; echo \"ended by $?\"; sleep 60");
        std::ofstream(term.dir() / "box.txt", std::ios::binary) << "abc\r\n";
        // It notes the signal that ends it, and leaves the terminal raw on
        // the alternate screen.
        stand_in_editor(term,
                        "trap \"echo HUP > ended; exit 1\" HUP\n"
                        "trap \"echo TERM > ended; exit 1\" TERM\n"
                        "stty raw -echo; printf \"\\033[?1049h\"; sleep 60");
        const pid_t qel = start_and_draw(term);
        ASSERT_GT(qel, 0) << term.screen();
        term.paste("T");
        pid_t sleeper = 0;
        ASSERT_TRUE(eventually([&] { return (sleeper = term.pid_of("sleep")) > 0; }));
        const pid_t editor = term.pid_of("editor");
        ASSERT_GT(editor, 0);
        EXPECT_TRUE(has_the_terminal(editor));
        EXPECT_FALSE(term.cooked());
        kill(qel, sig);
        EXPECT_TRUE(eventually([&] { return !alive(qel); }));
        EXPECT_TRUE(eventually([&] { return !running(editor) && !running(sleeper); }));
        EXPECT_EQ(read_file(term.dir() / "ended"),
                  std::string(sig == SIGHUP ? "HUP" : "TERM") + "\n");
        EXPECT_TRUE(eventually([&] { return term.shows("ended by " + std::to_string(128 + sig)); }))
            << term.screen();
        EXPECT_TRUE(term.cooked()) << term.modes();
        EXPECT_TRUE(term.main_screen());
        EXPECT_EQ(read_file(term.dir() / "box.txt.sav"), kDrawn);
        EXPECT_EQ(read_file(term.dir() / "box.txt"), "abc\r\n");
    }
}

// In a folder the user cannot write, the work goes to the state folder,
// named after the file's whole path, and the next start says where. The
// superuser writes anywhere, so QEL runs as nobody there.
TEST_F(TerminalSession, AReadOnlyFolderKeepsTheWorkInTheStateFolder) {
    const bool root = geteuid() == 0;
    if (root && std::system("setpriv --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "setpriv is not installed";
    const std::string as_user = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    // The shell's $S: the state folder, beside the folder QEL edits in.
    const std::string qel = "S=$PWD/state; cd ro && " + as_user + "env XDG_STATE_HOME=$S " +
                            (kBin / "qel").string() + " box.txt";
    Terminal term(qel + "; read x; cd ..; " + qel);
    const fs::path ro = term.dir() / "ro";
    const fs::path state = term.dir() / "state";
    fs::create_directory(ro);
    std::ofstream(ro / "box.txt", std::ios::binary) << "abc\r\n";
    fs::create_directory(state);
    if (root) {
        fs::permissions(term.dir(), static_cast<fs::perms>(0755));
        ASSERT_EQ(chown(state.c_str(), 65534, 65534), 0);
    } else {
        fs::permissions(ro, static_cast<fs::perms>(0555));
    }
    const pid_t pid = start_and_draw(term);
    ASSERT_GT(pid, 0) << term.screen();
    kill(pid, SIGHUP);
    EXPECT_TRUE(eventually([&] { return !alive(pid); }));
    std::string stem = (ro / "box.txt").string();
    std::replace(stem.begin(), stem.end(), '/', '%');
    EXPECT_EQ(read_file(state / "qel" / (stem + ".sav")), kDrawn);
    EXPECT_EQ(read_file(ro / "box.txt"), "abc\r\n");
    term.paste("\r");
    EXPECT_TRUE(eventually([&] {
        return term.shows("Unsaved work was kept in") && term.shows("/state/qel/") &&
               term.shows("%ro%box.txt.sav *");
    })) << term.screen();
    fs::permissions(ro, fs::perms::owner_all, fs::perm_options::add);
}

// Ctrl-Z in the editor where no shell can take the terminal (QEL is the
// session's leader): the stop does nothing, the editor takes the line typed
// after it, and QEL takes its keys again.
TEST_F(TerminalSession, CtrlZInTheEditorWithoutAShellGoesOn) {
    Terminal term(kWithEditor + "exec " + (kBin / "qel").string() + " box.txt");
    std::ofstream(term.dir() / "box.txt", std::ios::binary) << "abc\r\n";
    stand_in_editor(term, "read line; echo \"$line\" > got");
    term.start();
    ASSERT_TRUE(eventually([&] { return term.shows("BOX.TXT"); }));
    const pid_t qel = term.pid_of("qel");
    ASSERT_GT(qel, 0);
    term.paste("T");
    pid_t editor = 0;
    ASSERT_TRUE(eventually([&] { return (editor = term.pid_of("editor")) > 0; })) << term.screen();
    ASSERT_TRUE(eventually([&] { return has_the_terminal(editor); })) << term.processes();
    term.paste("\x1atyped\r");
    EXPECT_TRUE(eventually([&] { return read_file(term.dir() / "got") == "typed\n"; }, 10));
    EXPECT_TRUE(eventually([&] { return !term.main_screen() && term.shows("BOX.TXT"); }))
        << term.screen();
    term.paste(kF4);
    EXPECT_TRUE(eventually([&] { return !running(qel); }));
}

// The terminal closes while QEL cannot be told by SIGHUP (it is blocked):
// the failing reads end it, with the work kept, and nothing spins.
TEST_F(TerminalSession, ALostTerminalEndsQel) {
    Terminal term(
        "exec perl -MPOSIX -e \"sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGHUP)); "
        "exec @ARGV\" " +
        (kBin / "qel").string() + " box.txt");
    std::ofstream(term.dir() / "box.txt", std::ios::binary) << "abc\r\n";
    const pid_t pid = start_and_draw(term);
    ASSERT_GT(pid, 0) << term.screen();
    term.close();
    EXPECT_TRUE(eventually([&] { return !alive(pid); }, 10));
    EXPECT_EQ(read_file(term.dir() / "box.txt.sav"), kDrawn);
    EXPECT_EQ(read_file(term.dir() / "box.txt"), "abc\r\n");
}

// A storm of resizes, below 80x25 and back, and of SIGWINCH bursts while
// keys arrive and the screen draws: QEL lives through it, shows the whole
// screen once the terminal is 80x25 again, and no key is lost.
TEST_F(TerminalSession, ResizeStormsLeaveTheScreenRight) {
    Terminal term("exec " + (kBin / "qel").string() + " box.txt");
    std::ofstream(term.dir() / "box.txt", std::ios::binary) << "abc\r\n";
    term.start();
    ASSERT_TRUE(eventually([&] { return term.shows("BOX.TXT"); }));
    const pid_t pid = term.pid_of("qel");
    ASSERT_GT(pid, 0);
    term.paste("1");
    const std::pair<int, int> sizes[] = {{24, 80}, {10, 40},  {25, 79},
                                         {5, 20},  {30, 100}, {25, 80}};
    for (int round = 0; round < 5; ++round) {
        for (const auto& [rows, cols] : sizes) {
            term.paste(kRight);
            term.resize(rows, cols);
            for (int i = 0; i < 50; ++i) kill(pid, SIGWINCH);
        }
    }
    term.resize(25, 80);
    ASSERT_TRUE(alive(pid));
    // 30 steps right from column 1: the cursor stands in column 31. The
    // screen of a size the storm passed may still show before the last one.
    std::string drawn;
    for (int i = 0; i < 30; ++i) drawn += "\u2500";
    EXPECT_TRUE(eventually([&] {
        return term.shows("L 1     C 31") && term.shows("\n" + drawn + "\n") &&
               term.shows("Tamsolt's little Box Painter") && term.shows("F10=Menu");
    })) << term.screen();
    term.paste(kF4);
    ASSERT_TRUE(eventually([&] { return !alive(pid); }));
    EXPECT_EQ(read_file(term.dir() / "box.txt"), std::string(30, '\xC4') + "\r\n");
}

}  // namespace
