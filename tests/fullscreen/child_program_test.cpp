/*
 * Checks how host programs are started from blank-ended text fields: how the name is looked up,
 * what the arguments turn into, which result comes back, and when the shell is started instead.
 * Each test puts small shell scripts on a temporary drive, runs one through the code under test,
 * and then compares the exit code and the files the script left behind. Scripts that compete for
 * the same name exit with different numbers, so the result alone tells which one ran.
 */
#include "fullscreen/child_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/spawn.h"
#include "support/saved_env.h"
#include "support/temp_drive.h"

namespace keyboard = platform::keyboard;
namespace fs = std::filesystem;

namespace {

using Field = std::vector<fullscreen::Byte>;

// Copies the bytes without a terminating zero; a zero inside the text stays part of the field.
Field field(const std::string& text) {
    return Field(text.begin(), text.end());
}

using qel_test::restore_env;
using qel_test::saved_env;

// A fresh host folder mapped as drive A: and made the current directory, with
// a folder "bin" of scripts as the only folder on PATH.
class ChildProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(drive_.host("bin"));
        // PATH is replaced, not extended, so no program of the host can be found by accident. The
        // scripts still start because they name /bin/sh in full, but they should keep to what the
        // shell itself provides.
        setenv("PATH", drive_.host("bin").c_str(), 1);
        keyboard::reset();
    }

    void TearDown() override {
        restore_env("PATH", saved_path_);
        restore_env("SHELL", saved_shell_);
        keyboard::reset();
    }

    // The stream is a temporary and closes with the statement; a script still open for writing
    // could not be executed.
    void touch(const std::string& rel, const std::string& text = "") const {
        std::ofstream(drive_.host(rel)) << text;
    }

    void script(const std::string& rel, const std::string& body, bool executable = true) const {
        touch(rel, "#!/bin/sh\n" + body + "\n");
        ::chmod(drive_.host(rel).c_str(), executable ? 0755 : 0644);
    }

    // A tool that writes its argument count and arguments, one a line, to
    // out.txt and exits with 7.
    void argument_writer(const std::string& rel) const {
        // The count shows whether further arguments were passed, and the quotes let an empty
        // argument appear as an empty line.
        script(rel,
               "printf '%s\\n' \"$#\" \"$1\" \"$2\" > '" + drive_.host("out.txt") + "'\nexit 7");
    }

    int run(const std::string& program, const std::string& argument = "X ",
            const std::string& option = "/A ") {
        Field p = field(program), a = field(argument), o = field(option);
        return fullscreen::run_program(p, a, o);
    }

    qel_test::TempDrive drive_{"qel_child"};
    // Read when the fixture is constructed, thus before SetUp changes PATH.
    std::optional<std::string> saved_path_ = saved_env("PATH");
    std::optional<std::string> saved_shell_ = saved_env("SHELL");
};

TEST_F(ChildProgramTest, RunsProgramFoundUnderOtherCaseWithTwoArguments) {
    argument_writer("bin/MyTool");
    touch("data.txt");
    // A field's text ends at its first blank, so "more" and "rest" are not passed on. The option
    // is cut to two characters, which makes "/AX!" arrive as "/A".
    Field program = field("MYTOOL   more"), argument = field("DATA.TXT rest"),
          option = field("/AX!");
    // Copies to prove that the call leaves all three fields as they were.
    const Field before[] = {program, argument, option};

    EXPECT_EQ(fullscreen::run_program(program, argument, option), 7);
    EXPECT_EQ(drive_.get("out.txt"), "2\n" + drive_.host("data.txt") + "\n/A\n");
    EXPECT_EQ(program, before[0]);
    EXPECT_EQ(argument, before[1]);
    EXPECT_EQ(option, before[2]);
}

TEST_F(ChildProgramTest, ArgumentBecomesHostPathOnlyForAnExistingDosFile) {
    argument_writer("bin/tool");
    touch("data.txt");
    fs::create_directory(drive_.host("sub"));
    struct Case {
        std::string argument, option, arg_seen, opt_seen;
    };
    // Text that names an existing file arrives as its host path; otherwise the cut text is passed
    // on unchanged, with its case and drive letter.
    const Case cases[] = {
        {"A:\\DATA.TXT ", "/A", drive_.host("data.txt"), "/A"},
        {"data.txt", "/A", drive_.host("data.txt"), "/A"},
        {"NOFILE.TXT ", "/A", "NOFILE.TXT", "/A"},
        {"SUB ", "/A", "SUB", "/A"},                    // a folder is not a file
        {"Q:\\DATA.TXT ", "/A", "Q:\\DATA.TXT", "/A"},  // unknown drive
        {"  ", "/", "", "/"},                           // empty argument, short option field
        {"X ", std::string("/\0Z", 3), "X", "/"},       // a zero byte ends the option
    };
    for (const Case& c : cases) {
        // Without this, a run that wrote nothing could pass on the output of the case before.
        fs::remove(drive_.host("out.txt"));
        EXPECT_EQ(run("tool ", c.argument, c.option), 7) << c.argument;
        // The count is 2 even for the empty argument, which is passed as an empty string and not
        // left out.
        EXPECT_EQ(drive_.get("out.txt"), "2\n" + c.arg_seen + "\n" + c.opt_seen + "\n")
            << c.argument;
    }
}

TEST_F(ChildProgramTest, ProgramThatCannotBeRunGivesMinusOne) {
    script("bin/plain", "exit 0", /*executable=*/false);
    fs::create_directory(drive_.host("bin/folder"));
    // The literal is split because E is a hexadecimal digit and would be read as part of the
    // escape. The file is executable but has no "#!" line and no valid program format, so the
    // system refuses it; it must not be handed to a shell as a script.
    touch("bin/noscript",
          "\x7f"
          "ELF garbage");
    ::chmod(drive_.host("bin/noscript").c_str(), 0755);
    for (const std::string name : {"nosuch ", "PLAIN ", "plain ", "folder ", "   ", "noscript "}) {
        EXPECT_EQ(run(name), -1) << name;
    }
}

TEST_F(ChildProgramTest, ExactNameAnywhereOnPathWinsOverOtherCase) {
    fs::create_directory(drive_.host("bin2"));
    // The whole of PATH is searched for the exact name before case is ignored. For "prog" the
    // first folder has only Prog, so the second folder's exact match gives 2; "PROG" matches
    // neither exactly, and the first folder then gives 1.
    setenv("PATH", (drive_.host("bin") + ":" + drive_.host("bin2")).c_str(), 1);
    script("bin/Prog", "exit 1");
    script("bin2/prog", "exit 2");
    script("bin/plain", "exit 3", /*executable=*/false);
    script("bin2/PLAIN", "exit 4");
    EXPECT_EQ(run("prog "), 2);
    EXPECT_EQ(run("PROG "), 1);
    EXPECT_EQ(run("plain "), 4);  // an exact name that is not executable is passed over
}

TEST_F(ChildProgramTest, ProgramGivenByPath) {
    script("bin/tool", "exit 5");
    EXPECT_EQ(run("A:\\BIN\\TOOL "), 5);
    // A host path is accepted as it stands, beside the DOS form that is matched without regard to
    // case.
    EXPECT_EQ(run(drive_.host("bin/tool") + " "), 5);
    EXPECT_EQ(run("A:\\NOSUCH\\TOOL "), -1);
}

TEST_F(ChildProgramTest, DosExtensionFindsTheHostProgramWithoutIt) {
    script("bin/tool", "exit 5");
    script("bin/both.exe", "exit 6");
    script("bin/both", "exit 7");
    EXPECT_EQ(run("TOOL.EXE "), 5);
    EXPECT_EQ(run("tool.com "), 5);
    EXPECT_EQ(run("A:\\BIN\\TOOL.EXE "), 5);
    EXPECT_EQ(run("BOTH.EXE "), 6);  // the name as written comes first
    // Only .EXE and .COM are dropped in these cases; .BAT stays part of the name and finds
    // nothing.
    EXPECT_EQ(run("TOOL.BAT "), -1);
    // Dropping the extension here would leave an empty name.
    EXPECT_EQ(run(".EXE "), -1);
}

TEST_F(ChildProgramTest, RunOnGivesTheWordsThenTheFileAlone) {
    // printf repeats its format for each argument, so the bars show where one ends; "a b" must
    // stay a single word.
    script("bin/tool", "printf '%s|' \"$#\" \"$@\" > '" + drive_.host("out.txt") + "'\nexit 4");
    touch("data.txt");
    Field program = field("TOOL "), argument = field("DATA.TXT ");
    EXPECT_EQ(fullscreen::run_program_on(program, {"-w", "a b"}, argument), 4);
    EXPECT_EQ(drive_.get("out.txt"), "3|-w|a b|" + drive_.host("data.txt") + "|");
    // With no words the file is the sole argument, and no option is added.
    EXPECT_EQ(fullscreen::run_program_on(program, {}, argument), 4);
    EXPECT_EQ(drive_.get("out.txt"), "1|" + drive_.host("data.txt") + "|");
    Field missing = field("nosuch ");
    EXPECT_EQ(fullscreen::run_program_on(missing, {}, argument), -1);
}

TEST_F(ChildProgramTest, SignalEndingTheChildGives128PlusItsNumber) {
    // The waiting program ignores the interrupt key meanwhile; the child
    // must still be ended by it, and the caller's handling comes back.
    script("bin/selfkill", "kill -INT $$\nexit 0");
    script("bin/term", "kill -TERM $$\nexit 0");
    // The usual shell convention: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143. An
    // ignored signal stays ignored across exec, so had the child inherited that, the script would
    // go on to exit 0.
    EXPECT_EQ(run("selfkill "), 128 + SIGINT);
    EXPECT_EQ(run("term "), 128 + SIGTERM);
    // A null new action makes sigaction report the current handling without changing it.
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_F(ChildProgramTest, StuffedKeysNeverReachTheCallerAfterwards) {
    script("bin/tool", "exit 0");
    // The buffer must be empty afterwards whether the program ran or could not be found.
    for (const std::string name : {"tool ", "nosuch "}) {
        ASSERT_TRUE(keyboard::stuff(0x180F));
        ASSERT_TRUE(keyboard::stuff(0x1352));
        run(name);
        EXPECT_EQ(keyboard::peek(), std::nullopt) << name;
    }
}

TEST_F(ChildProgramTest, CommandTextIsNeverRunAndEmptyTextStartsTheShell) {
    // The colon command with a redirection creates the file without any outside tool, which PATH
    // would not offer.
    script("bin/myshell", ": > '" + drive_.host("shell.ran") + "'\nexit 3");
    setenv("SHELL", drive_.host("bin/myshell").c_str(), 1);
    const std::string command = "touch " + drive_.host("command.ran");
    // One character more than the longest text that is not refused for its length.
    const std::string long_text(129, 'x');
    struct Case {
        std::string text;
        std::int16_t count, status, error;
        bool shell_runs;
    };
    // The count decides, not the text: above 128 gives error 7, from 1 to 128 error 1, and 0 or
    // less starts the shell, whose exit code 3 becomes the status. So "ignored" with count -4 runs
    // the shell.
    const Case cases[] = {
        {long_text, 129, -1, 7, false},
        {command, static_cast<std::int16_t>(command.size()), -1, 1, false},
        {std::string(128, 'x'), 128, -1, 1, false},
        {"", 0, 3, 0, true},
        {"ignored", -4, 3, 0, true},
    };
    for (const Case& c : cases) {
        fs::remove(drive_.host("shell.ran"));
        fullscreen::IoRecord io;
        fullscreen::run_command(io, fullscreen::as_bytes(c.text), 0, c.count);
        EXPECT_EQ(io.status, c.status) << c.count;
        EXPECT_EQ(io.file, c.error) << c.count;
        EXPECT_EQ(fs::exists(drive_.host("shell.ran")), c.shell_runs) << c.count;
    }
    EXPECT_FALSE(fs::exists(drive_.host("command.ran")));
}

TEST_F(ChildProgramTest, ShellThatCannotStartGivesMinusOne) {
    setenv("SHELL", drive_.host("bin/nosuch").c_str(), 1);
    fullscreen::IoRecord io;
    fullscreen::run_command(io, {}, 0, 0);
    EXPECT_EQ(io.status, -1);
    // The kind of failure is left open; it just has to differ from 0, which stands for success.
    EXPECT_NE(io.file, 0);
}

}  // namespace
