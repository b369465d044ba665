/*
 * Tests the program's live data from inside its waits and ends the process at the first thing
 * found wrong. check_at_wait is the entry: it counts the wait, tests the view, and at set
 * intervals also walks the lists' chains, saves and reloads the file, and undoes and redoes its
 * history. The file comparisons go through content, which turns a list into strings, so that two
 * lists can be compared whatever nodes hold them. The wait count and the history's starting lines
 * live in globals, so what is checked depends on the waits before.
 */
#include "tests/soak/invariants.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boxpainter/edit_history.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/file_io.h"
#include "boxpainter/main_loop.h"
#include "fullscreen/fields.h"
#include "platform/disk.h"

namespace soak {
namespace {

// Both 500 and its half, 250, are multiples of 50, so a wait due for a round trip or a history
// check has had its chains walked first.
constexpr int kChainEvery = 50;
constexpr int kRoundTripEvery = 500;

// Follows the ring from the anchor, which is not counted as a record, until it comes round again.
// Each node must point back at the one just left, and the nodes passed must equal list.count. A
// list without an anchor passes unread.
void check_chain(const qel::RecordList& list, const char* name) {
    if (list.anchor == nullptr) return;
    int n = 0;
    fullscreen::BlockPtr prev = list.anchor;
    for (fullscreen::BlockPtr node = fullscreen::block_next(list.anchor); node != list.anchor;
         node = fullscreen::block_next(node)) {
        fullscreen::BlockPtr back;
        std::memcpy(&back, node + fullscreen::kBlockLinkSize, sizeof back);
        if (back != prev) fail(std::string(name) + ": a node's back link is wrong");
        prev = node;
        if (++n > qel::kMaxRecords + 1) fail(std::string(name) + ": the chain does not close");
    }
    if (n != list.count)
        fail(std::string(name) + ": count " + std::to_string(list.count) + " but " +
             std::to_string(n) + " nodes");
}

// The view state in a few words, for a broken invariant and a trace.
std::string describe(const qel::ViewState& v) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "cursor %d,%d window %d..%d x %d..%d mode %d hex %d box %d mark %d..%d x %d..%d",
                  v.cursor_line, v.cursor_col, v.top_line, v.bottom_line, v.left_col, v.right_col,
                  v.mode, v.hex_view, v.box_edit, v.mark_first_line, v.mark_last_line,
                  v.mark_first_col, v.mark_last_col);
    return text;
}

void check_view(const qel::RecordList& list) {
    const qel::ViewState& v = list.view;
    auto need = [&v](bool ok, const char* what) {
        if (!ok) fail(std::string(what) + " (" + describe(v) + ")");
    };
    need(v.mode >= 1 && v.mode <= 6, "mode out of range");
    need(v.hex_view == 0 || v.hex_view == 1, "hex view flag");
    need(v.box_edit == 0 || v.box_edit == 1, "box edit flag");
    need(v.top_line >= 1 && v.left_col >= 1, "window before the start");
    // Both ends belong to the window: a top line of 10 needs a bottom line of 32, as 32 - 10 + 1
    // is 23.
    need(v.bottom_line - v.top_line + 1 == 23, "window height");
    need(v.right_col - v.left_col + 1 == 80, "window width");
    need(v.cursor_line >= v.top_line && v.cursor_line <= v.bottom_line, "cursor line off window");
    need(v.cursor_col >= v.left_col && v.cursor_col <= v.right_col, "cursor column off window");
    need(v.cursor_line >= 1 && v.cursor_col >= 1, "cursor before the start");
    if (list.keep_blanks == qel::kTextFile && v.hex_view == 0)
        need(v.cursor_col <= 256, "cursor past column 256");
    // A first line of 0 stands for no mark; the other mark fields are then left unchecked.
    const bool marked = v.mark_first_line != 0;
    if (marked) {
        need(v.mark_first_line >= 1 && v.mark_first_line <= v.mark_last_line, "marked lines");
        need(v.mark_first_col >= 1 && v.mark_first_col <= v.mark_last_col, "marked columns");
    }
    const qel::EditorState& e = qel::editor();
    need(e.win_row >= 1 && e.win_row <= 23 && e.win_col >= 1 && e.win_col <= 80,
         "window cursor out of the window");
}

std::string record(qel::RecordList& list, int n) {
    std::vector<fullscreen::Byte> buf(32768);
    // The record's number goes in through status, and list_read puts its result in the same field.
    // Anything but kListOk gives an empty string here.
    list.status = static_cast<std::int16_t>(n);
    qel::list_read(list, buf);
    if (list.status != qel::kListOk) return {};
    return {reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(list.length)};
}

// What a save writes, as records (text: up to the last line that is not
// empty) or as one stream of bytes (binary).
std::vector<std::string> content(qel::RecordList list) {
    // The list comes by value, so the status and length that record overwrites are the copy's and
    // the caller's list keeps its own.
    std::vector<std::string> lines;
    for (int n = 1; n <= list.count; ++n) lines.push_back(record(list, n));
    if (list.keep_blanks == qel::kBinaryFile) {
        std::string all;
        for (const auto& l : lines) all += l;
        return {all};
    }
    // A CR or LF that reached a line (from the paste buffer of a binary
    // file) comes back as the reader takes it: LF ends a line, CR is dropped.
    std::vector<std::string> read_back(1);
    // Each line gets an LF here, and each LF opens a new string: "ab\rc\nd" becomes "abc", "d" and
    // an empty one, which the pop after the loop takes off.
    for (const auto& l : lines) {
        for (char c : l + "\n") {
            if (c == '\n') {
                read_back.emplace_back();
            } else if (c != '\r') {
                read_back.back() += c;
            }
        }
    }
    read_back.pop_back();
    // In a line of blanks alone nothing is found, and npos + 1 wraps to 0, so the whole line goes.
    for (auto& l : read_back) l.erase(l.find_last_not_of(' ') + 1);  // as the store keeps them
    while (!read_back.empty() && read_back.back().empty()) read_back.pop_back();
    return read_back;
}

void check_round_trip() {
    qel::ProgramState& p = qel::program();
    qel::RecordList copy = p.edit_list;
    if (copy.anchor == nullptr) return;
    const std::string name = "SOAKTRIP.TMP";
    std::string dir(reinterpret_cast<const char*>(p.open_file.dir.data()),
                    static_cast<std::size_t>(fullscreen::field_name_length(p.open_file.dir)));
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    platform::disk::unlink_file(dir + name);
    if (qel::write_new_file(copy, dir + name) != qel::kSaveOk) fail("the round trip's save failed");

    static qel::ProgramState scratch;
    scratch.open_file.dir = p.open_file.dir;
    scratch.file_kind = copy.keep_blanks;
    scratch.file_width = copy.width;
    qel::RecordList loaded;
    // The name's 8 + 1 + 3 characters take 12 of the 13 bytes; the last keeps its blank.
    std::array<fullscreen::Byte, 13> field;
    field.fill(' ');
    std::memcpy(field.data(), name.data(), name.size());
    qel::load_file(scratch, loaded, field);
    // Removed before the results are judged, because fail does not return and would leave the file
    // among the session's own.
    platform::disk::unlink_file(dir + name);
    if (loaded.anchor == nullptr) fail("the round trip's load failed");
    // A text file whose bytes read as binary is opened as binary: the bytes
    // are still compared.
    std::vector<std::string> want = content(p.edit_list);
    std::vector<std::string> got = content(loaded);
    // Brings both sides to one string each: the text lines "ab" and "c" become "ab\r\nc\r\n", to
    // be held against the loaded bytes.
    if (loaded.keep_blanks != copy.keep_blanks) {
        std::string a, b;
        for (const auto& l : want) a += l + "\r\n";
        for (const auto& l : got) b += l;
        want = {a};
        got = {b};
    }
    if (loaded.status != qel::kLoadOk && loaded.status <= 0) fail("the round trip's load failed");
    if (want != got) {
        std::string why = "a save and a load differ (kind " + std::to_string(copy.keep_blanks) +
                          ", hex view " + std::to_string(copy.view.hex_view) +
                          "): " + std::to_string(want.size()) + " lines, " +
                          std::to_string(got.size()) + " back";
        for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
            if (want[i] != got[i]) {
                // Counts the characters both lines share. For "abc" against "abX" it stops at 2,
                // shown as column 3 with 63 became 58; past a line's end the byte shows as 00.
                std::size_t at = 0;
                while (at < want[i].size() && at < got[i].size() && want[i][at] == got[i][at]) ++at;
                char diff[64];
                std::snprintf(diff, sizeof diff,
                              " (column %zu: %02X became %02X, %zu and %zu long)", at + 1,
                              at < want[i].size() ? static_cast<unsigned char>(want[i][at]) : 0u,
                              at < got[i].size() ? static_cast<unsigned char>(got[i][at]) : 0u,
                              want[i].size(), got[i].size());
                why += "; line " + std::to_string(i + 1) + diff;
                break;
            }
        }
        fail(why);
    }
    qel::release_companions(scratch, loaded);
    qel::list_close(loaded);
}

int g_waits = 0;
// ---------------------------------------------------------------------------
// Undo and redo: taking back every step gives the file as loaded (while no
// step was dropped), doing them all again gives the file as edited.

constexpr int kHistoryEvery = 500;  // at the 250th of every 500 waits

// The file's lines at a point where its history is empty, against which check_history compares a
// full undo.
struct HistoryBase {
    // With the name and the kind: another file, or the same one loaded again
    // as the other kind (Alt-B), may get the same anchor.
    fullscreen::BlockPtr anchor = nullptr;
    std::string name;
    std::int16_t kind = 0;
    std::vector<std::string> lines;  // the file before its first step
    bool waiting = false;            // the history was empty at the last wait
};
HistoryBase g_base;

// At every wait: the file as it is before a history starts.
void note_history_base() {
    qel::ProgramState& p = qel::program();
    qel::RecordList& list = p.edit_list;
    const qel::HistorySize size = qel::history_size(list);
    const bool empty = size.undoable == 0 && size.redoable == 0 && size.complete;
    const std::string name(reinterpret_cast<const char*>(p.open_file.name.data()),
                           p.open_file.name.size());
    // The lines are read when the history becomes empty or the file changes, not at each idle
    // wait, since content reads the whole list. Once a step exists, waiting turns false and the
    // lines stay as they were.
    if (empty && (!g_base.waiting || g_base.anchor != list.anchor || g_base.name != name ||
                  g_base.kind != list.keep_blanks)) {
        g_base.anchor = list.anchor;
        g_base.name = name;
        g_base.kind = list.keep_blanks;
        g_base.lines = content(list);
    }
    g_base.waiting = empty;
}

// Works on the live list: it undoes until nothing is left, compares with g_base, redoes the same
// number of steps and compares with the lines read at the start. It must not be called inside a
// step.
void check_history() {
    qel::RecordList& list = qel::program().edit_list;
    const qel::HistorySize size = qel::history_size(list);
    const std::int16_t status = list.status, length = list.length;
    const std::vector<std::string> now = content(list);
    int taken = 0;
    while (qel::history_undo_lines(list)) ++taken;
    if (taken != size.undoable) fail("undo took back " + std::to_string(taken) + " steps");
    if (size.complete && g_base.anchor == list.anchor && content(list) != g_base.lines)
        fail("undoing every step does not give the file as loaded");
    // Steps already undone before the check stay undone: with 5 to undo and 2 to redo, 5 go back,
    // 5 return, and the same 2 remain.
    for (int i = 0; i < taken; ++i) {
        if (!qel::history_redo_lines(list)) fail("a step taken back cannot be done again");
    }
    if (content(list) != now) fail("redoing every step does not give the file as edited");
    // The nodes the cursor knew may be new ones now.
    list.cursor = list.anchor;
    list.cursor_number = 0;
    list.status = status;
    list.length = length;
}

bool g_every_wait = false;
bool g_trace = false;

}  // namespace

// The abort makes the process die of SIGABRT, from which run_case concludes that a message is
// already written. failure_kind looks for the words "invariant broken: ", so the two must agree.
void fail(const std::string& what) {
    std::fprintf(stderr, "soak: invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void check_every_wait(bool on) {
    g_every_wait = on;
}

void trace_waits(bool on) {
    g_trace = on;
}

void check_at_wait() {
    qel::ProgramState& p = qel::program();
    if (p.edit_list.anchor == nullptr) return;
    ++g_waits;
    // Written and flushed before the checks, since abort need not flush standard output and the
    // failing wait could be missing from the trace.
    if (g_trace) {
        std::printf("%d: command %d, %d lines, %s\n", g_waits,
                    qel::code(qel::editor().last_command), p.edit_list.count,
                    describe(p.edit_list.view).c_str());
        std::fflush(stdout);
    }
    check_view(p.edit_list);
    if (g_every_wait || g_waits % kChainEvery == 0) {
        check_chain(p.edit_list, "the file list");
        check_chain(p.mem, "MEM");
        check_chain(p.pst, "PST");
        check_chain(p.del, "DEL");
        check_chain(p.shadow, "SHADOW");
        check_chain(p.rstack, "RSTACK");
    }
    if (g_every_wait || g_waits % kRoundTripEvery == 0) check_round_trip();
    // A wait inside a command (a prompt, a report) sees a step half made.
    if (qel::history_in_step() || !qel::history_running()) return;
    note_history_base();
    // The half interval puts these checks at waits 250, 750 and 1250, apart from the round trips
    // at 500 and 1000.
    if (g_every_wait || g_waits % kHistoryEvery == kHistoryEvery / 2) check_history();
}

}  // namespace soak
