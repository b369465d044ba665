/*
 * Checks the hand-off of a text, or a marked part of it, to an outside editor and what is taken
 * back. A typical test loads lines, writes a small shell script that plays the editor, calls
 * hand_to_editor and compares the text, marks, paste buffer and error flag with what the script
 * did to the temporary file. Other tests check the range and width from hand_off_range and the
 * command from chosen_editor. The file list, view and environment belong to the whole process, so
 * the tests set them up first and put the environment back afterwards.
 */
#include "boxpainter/editor_handoff.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "boxpainter/edit_window.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/record_list.h"
#include "fullscreen/host_form.h"
#include "platform/host/script_backend.h"
#include "platform/keyboard.h"
#include "support/file_list_fixture.h"
#include "support/saved_env.h"
#include "support/script_screen.h"
#include "support/temp_drive.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

using qel_test::restore_env;
using qel_test::saved_env;

struct Mark {
    int first_line = 0, last_line = 0, first_col = 0, last_col = 0;
};

// A text file in the working copy, a folder "bin" first on PATH and $VISUAL naming the stand-in
// editor "ed" there, whose body each test writes; "$1" is the file it gets.
class HandOff : public ::testing::Test {
  protected:
    void SetUp() override {
        script_ = qel_test::start_script_screen();
        editor() = EditorState{};
        program().pst = RecordList{};
        // list_open takes its input from the list itself, so status and length (the record width)
        // are filled in before the call.
        program().pst.status = 0;
        program().pst.length = 256;
        list_open(program().pst);
        fs::create_directory(drive_.host("bin"));
        // The system folders stay on PATH behind "bin" because the scripts call tools such as cp,
        // sed, head and mv.
        setenv("PATH", (drive_.host("bin") + ":/usr/bin:/bin").c_str(), 1);
        setenv("VISUAL", "ed", 1);
        unsetenv("EDITOR");
    }
    void TearDown() override {
        // Tests that run a table of cases close the file list after each case, so there may be
        // none left to close here.
        if (file_list().anchor != nullptr) list_close(file_list());
        list_close(program().pst);
        restore_env("PATH", path_);
        restore_env("VISUAL", visual_);
        restore_env("EDITOR", editor_);
        platform::host::set_backend(nullptr);
    }

    // The mark is written even when none is given, so a default Mark clears the region left by an
    // earlier case.
    void load(const Lines& lines, Mark mark = {}) {
        qel_test::load_file_list(kTextFile, 256, lines);
        ViewState& v = view();
        v.mark_first_line = static_cast<std::int16_t>(mark.first_line);
        v.mark_last_line = static_cast<std::int16_t>(mark.last_line);
        v.mark_first_col = static_cast<std::int16_t>(mark.first_col);
        v.mark_last_col = static_cast<std::int16_t>(mark.last_col);
        set_limits();
        cursor_to_window();
    }

    // The body passes through C++ first and the shell second: "\\n" in a test is \n for the
    // script's printf. The file needs its execute permission to be started as a command.
    void editor_script(const std::string& body, const std::string& name = "bin/ed") const {
        drive_.put(name, "#!/bin/sh\n" + body + "\n");
        ::chmod(drive_.host(name).c_str(), 0755);
    }

    static Lines text() {
        Lines out;
        for (int l = 1; l <= file_list().count; ++l) {
            std::array<fullscreen::Byte, kLineBufferSize> line;
            const LineResult r = line_read(l, line);
            // The string is built from the returned length, not up to a terminator, so a NUL
            // inside a line is compared as well.
            out.emplace_back(reinterpret_cast<const char*>(line.data()), r.length);
        }
        return out;
    }

    static Lines paste_buffer() {
        Lines out;
        RecordList& pst = program().pst;
        for (int n = 1; n <= pst.count; ++n) {
            std::array<fullscreen::Byte, 256> line;
            // status carries the record number in and the outcome back out, so it is set again for
            // each read.
            pst.status = static_cast<std::int16_t>(n);
            list_read(pst, line);
            out.emplace_back(reinterpret_cast<const char*>(line.data()), pst.length);
        }
        return out;
    }

    platform::host::ScriptBackend* script_ = nullptr;
    qel_test::TempDrive drive_{"qel_handoff"};
    // These initializers run when the fixture is constructed, before SetUp changes the variables;
    // saving them any later would keep the test's own values.
    std::optional<std::string> path_ = saved_env("PATH");
    std::optional<std::string> visual_ = saved_env("VISUAL");
    std::optional<std::string> editor_ = saved_env("EDITOR");
};

TEST_F(HandOff, RangesAndTheMarginTyped) {
    struct Case {
        Lines lines;
        Mark mark;
        HandOffRange want;
    };
    const Case cases[] = {
        {{"short", std::string(60, 'x')}, {}, {1, 2, 1, 0, 72, false}},
        {{"a", std::string(90, 'x'), "b"}, {}, {1, 3, 1, 0, 90, false}},
        {{"a", std::string(90, 'x'), "b", "c"}, {3, 4, 7, 7}, {3, 4, 1, 0, 72, false}},
        {{"a", "b"}, {1, 2, 10, 29}, {1, 2, 10, 29, 20, true}},
        {{}, {}, {1, 0, 1, 0, 72, false}},
    };
    for (const Case& c : cases) {
        load(c.lines, c.mark);
        const HandOffRange r = hand_off_range();
        EXPECT_EQ(r.first_line, c.want.first_line);
        EXPECT_EQ(r.last_line, c.want.last_line);
        EXPECT_EQ(r.block, c.want.block);
        EXPECT_EQ(r.width, c.want.width) << c.lines.size();
        // The columns have a meaning only for a block, so they are not compared for whole lines.
        if (c.want.block) {
            EXPECT_EQ(r.first_col, c.want.first_col);
            EXPECT_EQ(r.last_col, c.want.last_col);
        }
        list_close(file_list());
    }
}

// What the editor does to the file, and what the text is afterwards.
TEST_F(HandOff, TakesBackWhatTheEditorWrote) {
    // Column n holds the digit or letter of value n - 1, so column 10 is '9' and column 30 is 'T'.
    const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string blanks18(18, ' ');
    struct Case {
        const char* what;
        Lines lines;
        Mark mark;
        std::string script;
        Lines want;
        // Result and error are checked apart. An editor that exits with 1 or is killed gives 0 and
        // no error, and its changes are dropped; a temporary file that is gone or has become a
        // folder gives -2 and sets the flag.
        std::int16_t result;
        bool error;
    };
    // In the 20-column block, "ab" is padded with 18 blanks so that 'T' stays in column 30, and
    // "short" is first padded to column 9. A line missing from a returned block leaves blanks in
    // its place, while a line region really shrinks. The 1,000 characters come back as 3 * 256 +
    // 232.
    const Case cases[] = {
        {"whole file rewritten",
         {"abc", "def"},
         {},
         "printf 'x\\ny\\nz\\n' > \"$1\"",
         {"x", "y", "z"},
         0,
         false},
        {"whole file emptied", {"abc", "def"}, {}, ": > \"$1\"", {}, 0, false},
        {"into an empty file", {}, {}, "printf 'new\\n' > \"$1\"", {"new"}, 0, false},
        {"a line region",
         {"1", "2", "3", "4"},
         {2, 3, 5, 5},
         "printf 'A\\n' > \"$1\"",
         {"1", "A", "4"},
         0,
         false},
        {"block of columns 10 to 29, a line shortened",
         {alphabet, "short", "z"},
         {1, 2, 10, 29},
         "printf 'ab\\ncd\\n' > \"$1\"",
         {"012345678ab" + blanks18 + "TUVWXYZ", "short    cd", "z"},
         0,
         false},
        {"block handed back with a line less",
         {alphabet, alphabet},
         {1, 2, 10, 11},
         "printf 'ab\\n' > \"$1\"",
         {"012345678abBCDEFGHIJKLMNOPQRSTUVWXYZ", "012345678  BCDEFGHIJKLMNOPQRSTUVWXYZ"},
         0,
         false},
        {"quit without writing", {"abc"}, {}, "exit 0", {"abc"}, 0, false},
        {"written, but failed", {"abc"}, {}, "printf 'x\\n' > \"$1\"; exit 1", {"abc"}, 0, false},
        {"killed by a signal",
         {"abc"},
         {},
         "printf 'x\\n' > \"$1\"; kill -KILL $$",
         {"abc"},
         0,
         false},
        {"file deleted", {"abc"}, {}, "rm \"$1\"", {"abc"}, -2, true},
        {"file made a folder", {"abc"}, {}, "rm \"$1\"; mkdir \"$1\"", {"abc"}, -2, true},
        {"lines of 1,000 characters are split, nothing lost",
         {"abc"},
         {},
         "head -c 1000 /dev/zero | tr '\\000' a > \"$1\"; echo >> \"$1\"",
         {std::string(256, 'a'), std::string(256, 'a'), std::string(256, 'a'),
          std::string(232, 'a')},
         0,
         false},
        {"binary data",
         {"abc"},
         {},
         "printf 'a\\000b\\r\\nc\\001\\377\\n' > \"$1\"",
         {std::string("a\0b", 3), "c\x01\xff"},
         0,
         false},
        {"box characters come back in the code page",
         {"\xDA\xC4\xBF"},
         {},
         "printf '\\342\\225\\224\\342\\225\\220\\342\\225\\227\\n' > \"$1\"",
         {"\xC9\xCD\xBB"},
         0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.lines, c.mark);
        editor_script(c.script);
        EXPECT_EQ(hand_to_editor(), c.result);
        EXPECT_EQ(text(), c.want);
        EXPECT_EQ(editor().error, c.error);
        EXPECT_TRUE(script_->screen_up());
        EXPECT_EQ(platform::keyboard::peek(), std::nullopt);  // the margin keys are gone
        editor().error = false;
        list_close(file_list());
        // One case leaves a folder under this name, which takes remove_all; a leftover would meet
        // the next case's hand-off.
        fs::remove_all(drive_.host("qelvde.tmp"));
    }
}

// Lines that come back as they went keep their records, line ends (and a
// loaded line's trailing blanks) with them; the lines changed are new.
TEST_F(HandOff, LinesThatComeBackUnchangedKeepTheirRecords) {
    load({"one", "two", "three", "four"});
    // Each line gets a line end that a newly made record does not have, so kept and replaced lines
    // can be told apart below.
    for (const int line : {1, 2, 3, 4}) set_line_end(line, fullscreen::kEndLf);
    // sed -i puts a new file in place of the old one, so the result has to be read by name and not
    // through a file kept open.
    editor_script("sed -i 's/two/TWO/; s/three/3/' \"$1\"");
    EXPECT_EQ(hand_to_editor(), 0);
    EXPECT_EQ(text(), (Lines{"one", "TWO", "3", "four"}));
    EXPECT_EQ(line_end_of(1), fullscreen::kEndLf);
    // The editor did write a line feed here, but a changed line is a new record and starts with no
    // line end of its own.
    EXPECT_EQ(line_end_of(2), fullscreen::kEndNone);
    EXPECT_EQ(line_end_of(3), fullscreen::kEndNone);
    EXPECT_EQ(line_end_of(4), fullscreen::kEndLf);
}

TEST_F(HandOff, HostEditorGetsUtf8AndTheFileAloneVdeGetsTheCodePageAndOption) {
    load({"\xDA\xC4\xBF", "x"});
    // printf repeats its format for each argument, so args holds the count and then every
    // argument, each closed by a bar.
    editor_script("cp \"$1\" seen; printf '%s|' \"$#\" \"$@\" > args");
    EXPECT_EQ(hand_to_editor(), 0);
    EXPECT_EQ(drive_.get("seen"), "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\nx\n");
    EXPECT_EQ(drive_.get("args"), "1|" + drive_.host("qelvde.tmp") + "|");

    setenv("VISUAL", "VDE.EXE", 1);
    editor_script("cp \"$1\" seen; printf '%s|' \"$#\" \"$@\" > args", "bin/vde");
    EXPECT_EQ(hand_to_editor(), 0);
    EXPECT_EQ(drive_.get("seen"), "\xDA\xC4\xBF\r\nx\r\n");
    EXPECT_EQ(drive_.get("args"), "2|" + drive_.host("qelvde.tmp") + "|/A|");
    // Both scripts only copy the file, and a text that comes back the same does not count as
    // modified.
    EXPECT_FALSE(file_list().modified);
}

TEST_F(HandOff, BlockComingBackLongerFillsThePasteBuffer) {
    load({"0123456789", "0123456789", "tail"}, {1, 2, 3, 5});
    // Four lines come back for a block of two: a and b go into columns 3 to 5, padded to the width
    // of 3, and c and d go to the paste buffer. The text gets no extra line, so "tail" stays
    // third.
    editor_script("printf 'a\\nb\\nc\\nd\\n' > \"$1\"");
    EXPECT_EQ(hand_to_editor(), kHandOffSurplus);
    EXPECT_EQ(text(), (Lines{"01a  56789", "01b  56789", "tail"}));
    EXPECT_EQ(paste_buffer(), (Lines{"c", "d"}));
    EXPECT_EQ(program().pst.width, 3);
    EXPECT_EQ(view().mark_first_line, 0);  // the block is unmarked

    // The same number of lines: the paste buffer and the mark stay.
    load({"0123456789", "0123456789"}, {1, 2, 3, 5});
    editor_script("printf 'x\\ny\\n' > \"$1\"");
    EXPECT_EQ(hand_to_editor(), kHandOffDone);
    // These are still the lines of the first hand-off, which shows that one without a surplus does
    // not empty the buffer.
    EXPECT_EQ(paste_buffer(), (Lines{"c", "d"}));
    EXPECT_EQ(view().mark_first_line, 1);
}

TEST_F(HandOff, WindowCursorAndRegionFollowTheLineDifference) {
    Lines lines;
    for (int i = 1; i <= 40; ++i) lines.push_back("line " + std::to_string(i));
    struct Case {
        Mark mark;
        std::string script;
        int top, cursor, mark_last;
    };
    // A change that starts above the window moves window and cursor by the line difference: two
    // lines more take the top from 10 to 12 and the cursor from 15 to 17, one line less takes them
    // to 9 and 14. The region's last line follows its new length: 12 to 14 for three lines.
    const Case cases[] = {
        // Two lines added to the whole file, the window below its start.
        {{}, "{ printf 'n1\\nn2\\n'; cat \"$1\"; } > \"$1.new\"; mv \"$1.new\" \"$1\"", 12, 17, 0},
        // A line region above the window loses a line.
        {{3, 4, 1, 1}, "printf 'one\\n' > \"$1\"", 9, 14, 3},
        // A line region inside the window: the window stays.
        {{12, 13, 1, 1}, "printf 'a\\nb\\nc\\n' > \"$1\"", 10, 15, 14},
    };
    for (const Case& c : cases) {
        load(lines, c.mark);
        ViewState& v = view();
        // Set after load, which places the window and cursor itself.
        v.top_line = 10;
        v.bottom_line = 32;
        v.cursor_line = 15;
        editor_script(c.script);
        EXPECT_EQ(hand_to_editor(), 0);
        EXPECT_EQ(v.top_line, c.top) << c.script;
        EXPECT_EQ(v.bottom_line, c.top + 22) << c.script;
        EXPECT_EQ(v.cursor_line, c.cursor) << c.script;
        EXPECT_EQ(v.mark_last_line, c.mark_last) << c.script;
        list_close(file_list());
    }
}

// A planted QELVDE.TMP is never written through, and the editor never runs.
TEST_F(HandOff, PlantedTemporaryFileIsRefused) {
    const std::string victim = drive_.host("victim.txt");
    struct Case {
        const char* what;
        void (*plant)(const std::string& tmp, const std::string& victim);
    };
    // Writing through either link would change or create a file elsewhere, and opening a FIFO for
    // writing can block until somebody reads it.
    const Case cases[] = {
        {"symbolic link",
         [](const std::string& t, const std::string& v) { fs::create_symlink(v, t); }},
        {"dangling link",
         [](const std::string& t, const std::string& v) { fs::create_symlink(v + ".new", t); }},
        {"folder", [](const std::string& t, const std::string&) { fs::create_directory(t); }},
        {"hard link",
         [](const std::string& t, const std::string& v) { fs::create_hard_link(v, t); }},
        {"FIFO", [](const std::string& t, const std::string&) { ::mkfifo(t.c_str(), 0600); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive_.put("victim.txt", "keep me\n");
        c.plant(drive_.host("QELVDE.TMP"), victim);
        load({"abc"});
        // The script leaves the file "ran" behind, so its absence proves that the editor was not
        // started.
        editor_script("printf 'x\\n' > \"$1\"; : > ran");
        EXPECT_EQ(hand_to_editor(), kHandOffNoFile);
        EXPECT_TRUE(editor().error);
        EXPECT_EQ(text(), Lines{"abc"});
        EXPECT_EQ(drive_.get("victim.txt"), "keep me\n");
        EXPECT_FALSE(fs::exists(drive_.host("ran")));
        // This is the target of the dangling link; an open that creates files would have made it.
        EXPECT_FALSE(fs::exists(victim + ".new"));
        editor().error = false;
        list_close(file_list());
        // remove_all deletes a link itself and not what it points to, so the victim is left in
        // place.
        fs::remove_all(drive_.host("QELVDE.TMP"));
    }
}

TEST_F(HandOff, ReadOnlyFileOrFolderLeavesTheTextAlone) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    load({"abc"});
    editor_script("printf 'x\\n' > \"$1\"");
    // The folder is still writable here, so the old file could be replaced, yet its own
    // permissions are enough to refuse.
    drive_.put("qelvde.tmp", "old\n");
    ::chmod(drive_.host("qelvde.tmp").c_str(), 0444);
    EXPECT_EQ(hand_to_editor(), kHandOffNoFile);
    EXPECT_EQ(text(), Lines{"abc"});
    // The file has to go while the folder is still writable; the second attempt then fails because
    // no new one can be created.
    fs::remove(drive_.host("qelvde.tmp"));
    ::chmod(drive_.root().c_str(), 0555);
    EXPECT_EQ(hand_to_editor(), kHandOffNoFile);
    ::chmod(drive_.root().c_str(), 0755);
    EXPECT_EQ(text(), Lines{"abc"});
}

TEST_F(HandOff, EditorThatCannotStartBeepsAndLeavesTheText) {
    // "nosuch" names nothing, and "bin" is the name of the folder made in SetUp.
    for (const char* visual : {"nosuch", "bin"}) {
        setenv("VISUAL", visual, 1);
        load({"abc"});
        // The result is 0, as after a normal return, so only the error flag tells that no editor
        // ran.
        EXPECT_EQ(hand_to_editor(), 0);
        EXPECT_TRUE(editor().error);
        EXPECT_EQ(text(), Lines{"abc"});
        EXPECT_FALSE(file_list().modified);
        EXPECT_TRUE(script_->screen_up());
        editor().error = false;
        list_close(file_list());
    }
}

TEST_F(HandOff, RefusedInBinaryFilesAndTheHexView) {
    load({"abc"});
    file_list().keep_blanks = kBinaryFile;
    editor_script(": > ran");
    EXPECT_EQ(hand_to_editor(), 0);
    EXPECT_TRUE(editor().error);
    // Back to a text file, so that the second refusal can come only from the hex view.
    file_list().keep_blanks = kTextFile;
    view().hex_view = 1;
    editor().error = false;
    EXPECT_EQ(hand_to_editor(), 0);
    EXPECT_TRUE(editor().error);
    EXPECT_FALSE(fs::exists(drive_.host("ran")));
    // The refusal comes before the temporary file is written.
    EXPECT_FALSE(fs::exists(drive_.host("qelvde.tmp")));
}

TEST(ChosenEditor, ProfileThenVisualThenEditorThenVde) {
    const auto visual = saved_env("VISUAL"), editor_var = saved_env("EDITOR");
    struct Case {
        const char* profile;  // null: no E line
        const char* visual;
        const char* editor;
        std::string program;
        std::vector<std::string> words;
        bool vde;
    };
    // A blank name counts as none and passes the choice on. Words after the name are kept from
    // VISUAL and EDITOR, but dropped from the profile ("VI  -X") and for VDE ("/opt/vde -q"). VDE
    // is recognized whatever its folder, letter case or .EXE extension.
    const Case cases[] = {
        {"VI  -X", "emacs", "nano", "VI", {}, false},
        {nullptr, "emacs -nw", "nano", "emacs", {"-nw"}, false},
        {nullptr, "  ", "nano -w", "nano", {"-w"}, false},
        {nullptr, nullptr, "nano", "nano", {}, false},
        {nullptr, nullptr, nullptr, "vde", {}, true},
        {"C:\\TOOLS\\VDE.EXE", "vim", nullptr, "C:\\TOOLS\\VDE.EXE", {}, true},
        {"   ", "vim", nullptr, "vim", {}, false},
        {nullptr, "/opt/vde -q", nullptr, "/opt/vde", {}, true},
    };
    for (const Case& c : cases) {
        fullscreen::ScreenState& s = fullscreen::screen_state();
        s = fullscreen::initial_screen_state();
        if (c.profile) {
            // The name field is padded with blanks and has no terminator, so it is filled before
            // the name is copied in.
            s.editor_name.fill(' ');
            std::copy(c.profile, c.profile + std::strlen(c.profile), s.editor_name.begin());
            s.editor_named = true;
        }
        // A null removes the variable, which is a different case from one set to blanks.
        c.visual ? setenv("VISUAL", c.visual, 1) : unsetenv("VISUAL");
        c.editor ? setenv("EDITOR", c.editor, 1) : unsetenv("EDITOR");
        const EditorCommand got = chosen_editor();
        EXPECT_EQ(got.program, c.program);
        EXPECT_EQ(got.words, c.words) << c.program;
        EXPECT_EQ(got.vde, c.vde) << c.program;
    }
    // The screen state is shared by the whole process, so the last case's profile must not stay in
    // it.
    fullscreen::screen_state() = fullscreen::ScreenState{};
    restore_env("VISUAL", visual);
    restore_env("EDITOR", editor_var);
}

}  // namespace
}  // namespace qel
