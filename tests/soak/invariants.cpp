#include "tests/soak/invariants.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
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
    const qel::EditorState& e = qel::editor();
    need(v.bottom_line - v.top_line + 1 == e.win_rows, "window height");
    need(v.right_col - v.left_col + 1 == e.win_cols, "window width");
    need(v.cursor_line >= v.top_line && v.cursor_line <= v.bottom_line, "cursor line off window");
    need(v.cursor_col >= v.left_col && v.cursor_col <= v.right_col, "cursor column off window");
    need(v.cursor_line >= 1 && v.cursor_col >= 1, "cursor before the start");
    if (list.keep_blanks == qel::kTextFile && v.hex_view == 0)
        need(v.cursor_col <= 256, "cursor past column 256");
    const bool marked = v.mark_first_line != 0;
    if (marked) {
        need(v.mark_first_line >= 1 && v.mark_first_line <= v.mark_last_line, "marked lines");
        need(v.mark_first_col >= 1 && v.mark_first_col <= v.mark_last_col, "marked columns");
    }
    need(e.win_row >= 1 && e.win_row <= e.win_rows && e.win_col >= 1 && e.win_col <= e.win_cols,
         ("window cursor out of the window: " + std::to_string(e.win_row) + "," +
          std::to_string(e.win_col) + " of " + std::to_string(e.win_rows) + "x" +
          std::to_string(e.win_cols))
             .c_str());
}

// The folder of the current file, as a DOS path ending in a backslash.
std::string current_dir() {
    const qel::ProgramState& p = qel::program();
    std::string dir(reinterpret_cast<const char*>(p.open_file.dir.data()),
                    static_cast<std::size_t>(fullscreen::field_name_length(p.open_file.dir)));
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    return dir;
}

std::string host_bytes(const std::string& dos_path) {
    const auto host = platform::disk::host_path(dos_path);
    if (!host) return {};
    std::ifstream in(*host, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a save of the list writes, byte for byte: line ends, the blanks of
// lines as read and the file's end included.
std::string bytes_of(qel::RecordList list) {
    const std::string path = current_dir() + "SOAKTRIP.TMP";
    platform::disk::unlink_file(path);
    if (qel::write_new_file(list, path) != qel::kSaveOk) fail("the round trip's save failed");
    std::string bytes = host_bytes(path);
    platform::disk::unlink_file(path);
    return bytes;
}

// Where a line holds a CR or LF (from the paste buffer of a binary file),
// the load cannot give the bytes back: it tells so, and the lines must
// still read back as the reader takes them.
std::vector<std::string> read_as_lines(const std::string& bytes) {
    std::vector<std::string> lines(1);
    for (char c : bytes) {
        if (c == '\n') {
            lines.emplace_back();
        } else if (c != '\r') {
            lines.back() += c;
        }
    }
    return lines;
}

std::string first_difference(const std::string& want, const std::string& got) {
    std::size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
    char diff[96];
    std::snprintf(diff, sizeof diff, " (byte %zu: %02X became %02X, %zu and %zu bytes)", at + 1,
                  at < want.size() ? static_cast<unsigned char>(want[at]) : 0u,
                  at < got.size() ? static_cast<unsigned char>(got[at]) : 0u, want.size(),
                  got.size());
    return diff;
}

// The current file saved, loaded again and saved again writes the same
// bytes, unless the load warned that it could not keep them.
void check_round_trip() {
    qel::ProgramState& p = qel::program();
    qel::RecordList copy = p.edit_list;
    if (copy.anchor == nullptr) return;
    const std::string name = "SOAKTRIP.TMP";
    const std::string path = current_dir() + name;
    platform::disk::unlink_file(path);
    if (qel::write_new_file(copy, path) != qel::kSaveOk) fail("the round trip's save failed");
    const std::string want = host_bytes(path);

    static qel::ProgramState scratch;
    scratch.open_file.dir = p.open_file.dir;
    scratch.file_kind = copy.keep_blanks;
    scratch.file_width = copy.width;
    qel::RecordList loaded;
    std::array<fullscreen::Byte, 13> field;
    field.fill(' ');
    std::memcpy(field.data(), name.data(), name.size());
    qel::load_file(scratch, loaded, field);
    platform::disk::unlink_file(path);
    if (loaded.anchor == nullptr) fail("the round trip's load failed");
    if (loaded.status != qel::kLoadOk && loaded.status <= 0) fail("the round trip's load failed");
    const std::string got = bytes_of(loaded);
    const bool lossy = (loaded.selected & (qel::kFileSplitLines | qel::kFileChangedBytes)) != 0;
    const bool same = lossy ? read_as_lines(want) == read_as_lines(got) : want == got;
    if (!same)
        fail("a save and a load differ (kind " + std::to_string(copy.keep_blanks) + ", hex view " +
             std::to_string(copy.view.hex_view) + ")" + first_difference(want, got));
    qel::release_companions(scratch, loaded);
    qel::list_close(loaded);
}

std::string current_name() {
    const qel::ProgramState& p = qel::program();
    return {reinterpret_cast<const char*>(p.open_file.name.data()),
            static_cast<std::size_t>(fullscreen::field_name_length(p.open_file.name))};
}

// What the disk holds of the current file; nothing for a file that is not
// there, the paste buffer opened as a file, or a file whose load said it
// could not keep every byte.
std::optional<std::string> on_disk(const qel::RecordList& list) {
    if ((list.selected & qel::kLoadFlags) != 0) return std::nullopt;
    std::string name = current_name();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "PASTE") return std::nullopt;
    const std::string file = current_dir() + current_name();
    const platform::disk::FileStatus st = platform::disk::file_status(file);
    if (!st.exists || !st.is_regular) return std::nullopt;
    return host_bytes(file);
}

// A file that counts as unmodified saves as the bytes on the disk.
void check_unmodified_is_on_disk(qel::RecordList& list, bool unmodified) {
    if (!unmodified) return;
    const auto disk = on_disk(list);
    if (!disk) return;
    const std::string saved = bytes_of(list);
    if (saved != *disk)
        fail("an unmodified file saves other bytes than the disk holds" +
             first_difference(*disk, saved));
}

int g_waits = 0;
// ---------------------------------------------------------------------------
// Undo and redo: taking back every step gives the file as loaded (while no
// step was dropped), doing them all again gives the file as edited.

constexpr int kHistoryEvery = 500;  // at the 250th of every 500 waits

struct HistoryBase {
    // With the name and the kind: another file, or the same one loaded again
    // as the other kind (Alt-B), may get the same anchor.
    fullscreen::BlockPtr anchor = nullptr;
    std::string name;
    std::int16_t kind = 0;
    std::string bytes;                // the file before its first step, as a save writes it
    bool unmodified = false;          // and it counted as unmodified then
    std::optional<std::string> disk;  // what the disk held then
    bool waiting = false;             // the history was empty at the last wait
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
    if (empty && (!g_base.waiting || g_base.anchor != list.anchor || g_base.name != name ||
                  g_base.kind != list.keep_blanks)) {
        g_base.anchor = list.anchor;
        g_base.name = name;
        g_base.kind = list.keep_blanks;
        g_base.bytes = bytes_of(list);
        g_base.unmodified = list.modified == 0;
        g_base.disk = on_disk(list);
    }
    g_base.waiting = empty;
}

void check_history() {
    qel::RecordList& list = qel::program().edit_list;
    const qel::HistorySize size = qel::history_size(list);
    const std::int16_t status = list.status, length = list.length;
    const std::string now = bytes_of(list);
    int taken = 0;
    while (qel::history_undo_lines(list)) ++taken;
    if (taken != size.undoable) fail("undo took back " + std::to_string(taken) + " steps");
    if (size.complete && g_base.anchor == list.anchor) {
        const std::string back = bytes_of(list);
        if (back != g_base.bytes)
            fail("undoing every step does not give the file as loaded" +
                 first_difference(g_base.bytes, back));
        // Back where no save has been since, the file counts as unmodified
        // again, and it is what the disk holds.
        const bool at_saved = qel::history_at_saved(list);
        if (g_base.unmodified && g_base.disk && on_disk(list) == g_base.disk && !at_saved)
            fail("undoing every step does not make the file unmodified");
        check_unmodified_is_on_disk(list, at_saved);
    }
    for (int i = 0; i < taken; ++i) {
        if (!qel::history_redo_lines(list)) fail("a step taken back cannot be done again");
    }
    if (bytes_of(list) != now)
        fail("redoing every step does not give the file as edited" +
             first_difference(now, bytes_of(list)));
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
    if (g_every_wait || g_waits % kRoundTripEvery == 0) {
        check_round_trip();
        check_unmodified_is_on_disk(p.edit_list, p.edit_list.modified == 0);
    }
    // A wait inside a command (a prompt, a report) sees a step half made.
    if (qel::history_in_step() || !qel::history_running()) return;
    note_history_base();
    if (g_every_wait || g_waits % kHistoryEvery == kHistoryEvery / 2) check_history();
}

}  // namespace soak
