#include "boxpainter/main_loop.h"

#include <cstring>
#include <string_view>

#include "boxpainter/dir_browser.h"
#include "boxpainter/edit_window.h"
#include "boxpainter/editor_loop.h"
#include "boxpainter/editor_state.h"
#include "boxpainter/emergency_copy.h"
#include "boxpainter/file_io.h"
#include "fullscreen/dos_services.h"
#include "fullscreen/screen_service.h"
#include "platform/disk.h"

namespace qel {
namespace {

constexpr ColourPair kMonoPairs[5] = {{0, 2}, {7, 0}, {7, 8}, {0, 10}, {0, 10}};

// The current file name becomes the name in record n of MEM.
void name_from_mem(ProgramState& p, int n) {
    std::array<fullscreen::Byte, kOpenFileRecordLength> record;
    record.fill(' ');
    p.mem.status = static_cast<std::int16_t>(n);
    list_read(p.mem, record);
    p.file_name.bytes.fill(' ');
    std::memcpy(p.file_name.bytes.data(), record.data(), kFileNameSize);
    p.file_name.length = fullscreen::field_name_length(p.file_name.bytes);
}

// Step 3 of the loop: resume the file from MEM, or load it.
void open_current(ProgramState& p) {
    find_open_file(p, p.file_name.bytes);
    if (p.mem.status == 0) return;
    std::memcpy(p.open_file.name.data(), p.file_name.bytes.data(), kFileNameSize);
    load_file(p, p.open_file.list, p.file_name.bytes);
    note_emergency_copies(p);
    remember_open_file(p);
}

// Step 4: one run of the editor on the open file.
void edit_current(ProgramState& p) {
    p.edit_list = p.open_file.list;
    fetch_companions(p, p.edit_list);
    {
        const EditingScope editing;
        p.state = edit_file();
    }
    if (p.state == kStateClose) {
        release_companions(p, p.edit_list);
    } else {
        store_companions(p, p.edit_list);
    }
    p.open_file.list = p.edit_list;
    // The file that has waited longest comes next.
    if (p.state == kStateNext) name_from_mem(p, p.mem.count);
    if (p.state == kStateClose) {
        forget_open_file(p);
    } else {
        update_open_file(p);
    }
}

bool dir_list_on_hand(const ProgramState& p) {
    return p.dir.anchor != nullptr && p.dir.count > 0;
}

void close_dir_list(ProgramState& p) {
    if (p.dir.anchor != nullptr) list_close(p.dir);
    p.dir = RecordList{};
}

// Step 2 of the loop: the browser, until it leaves with a state for the
// dispatch. True when a file is to be opened.
bool run_browser(ProgramState& p) {
    for (;;) {
        enter_dir(p, p.arg_dir.bytes);
        if (dir_list_on_hand(p) && p.wanted_pattern.view() != p.list_pattern.view()) {
            close_dir_list(p);
        }
        p.list_pattern = p.wanted_pattern;
        if (!dir_list_on_hand(p)) build_dir_list(p.dir, p.list_pattern, p.arg_dir);
        browse(p.dir);
        p.state = p.dir.status;
        if (p.state == kStateClose) {
            if (p.mem.count == 0) close_dir_list(p);
            leave_dir(p);
            return false;
        }
        if (p.state != kStateOpen) continue;
        const fullscreen::Byte mark = p.file_name.bytes[0];
        if (mark != kParentMark && mark != kFolderMark) return true;
        // A folder: into it, and a new list there.
        std::array<fullscreen::Byte, kFileNameSize> folder;
        folder.fill(' ');
        std::copy(p.file_name.bytes.begin() + 1, p.file_name.bytes.end(), folder.begin());
        fullscreen::IoRecord io;
        fullscreen::dir_change(io, folder);
        // The list shows where the browser now is, so the next round does
        // not change back to the folder it came from.
        take_current_dir(p.arg_dir);
        close_dir_list(p);
    }
}

}  // namespace

// Smaller screens cut the title, the key help and the boxes wider or
// taller than they are.
constexpr int kLeastColumns = 40, kLeastRows = 10;

void start_screen(ProgramState& p) {
    EditorState& e = editor();
    fullscreen::set_least_screen(kLeastColumns, kLeastRows);
    fullscreen::start_screen();
    e.dir_setting = fullscreen::setting(fullscreen::Setting::directory);
    fullscreen::setting(fullscreen::Setting::frame);  // the menu asks again where it uses it
    const auto [colour, count, code] = fullscreen::display_info();
    if (p.profile_found > 0) {
        for (int i = 0; i < std::min<int>(count, 5); ++i) {
            const fullscreen::Colour role = fullscreen::use_role(i);
            e.pairs[i] = {role.background, role.foreground};
        }
    } else {
        if (colour == 0) {
            std::copy(std::begin(kMonoPairs), std::end(kMonoPairs), e.pairs.begin());
            fullscreen::set_cursor_type(fullscreen::CursorType::block);
        }
        // The software cursor shows a cell in its role's colours exchanged;
        // in the same colours it would not show at all.
        for (int i = 0; i < 5; ++i) {
            fullscreen::set_role(e.pairs[i].background, e.pairs[i].foreground, i);
            fullscreen::set_role(e.pairs[i].foreground, e.pairs[i].background, i + 5);
        }
    }
    e.win_top = 2;
    e.win_left = 1;
    fit_window_to_screen();
}

int run_qel(int argc, const char* const* argv) {
    // "--" ends the options, so that a name may start with "-".
    if (argc > 1 && argv[1] != nullptr && std::string_view(argv[1]) == "--") {
        --argc;
        ++argv;
    }
    platform::disk::set_arguments(argc, argv);
    ProgramState& p = program();
    if (start_up(p) == StartResult::usage_shown) return 0;
    start_screen(p);
    keep_emergency_copies(p);
    return main_loop(p);
}

int main_loop(ProgramState& p) {
    for (;;) {
        if (p.state == kStateClose) {
            if (p.mem.count == 0) {
                if (p.dir.count == 0) break;
                p.state = kStateBrowse;
            } else {
                name_from_mem(p, 1);
            }
        }
        if (p.state == kStateBrowse) {
            if (!run_browser(p)) continue;
            p.open_file.dir = p.arg_dir.bytes;
        }
        open_current(p);
        edit_current(p);
    }
    fullscreen::end_screen();
    shut_down(p);
    return 0;
}

}  // namespace qel
