/*
 * Brings the program from its command line to the point where a screen can be shown, and back out
 * again. start_up turns the first word into a directory, a name and a file kind, lets analyse_name
 * choose between browsing and opening, then looks for a profile and opens the shared lists. All
 * results are left in ProgramState, and later steps depend on earlier ones. shut_down closes the
 * lists and restores the starting directory, while enter_dir and leave_dir bracket work done in
 * another directory.
 */
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "boxpainter/program_state.h"
#include "boxpainter/status_lines.h"
#include "fullscreen/dos_services.h"
#include "fullscreen/profile_reader.h"
#include "platform/disk.h"

namespace qel {
namespace {

using fullscreen::Byte;

// show_usage prints a prefix of this table, so the export lines must stay last, and a line added
// before them changes kQuestionMarkLines too.
constexpr std::string_view kUsage[] = {
    "Usage:   qel [name.ext[/b[n]] [prfname.ext]]",
    " ",
    "where  - name.ext is the name of the file in which you want to draw",
    "         name.ext may be preceded by a valid directoryname",
    "         ( example:  qel c:\\myboxes\\box2.txt )",
    " ",
    "         - /b opens the file as binary file with   (default=text)",
    "         - n , the no. of bytes displayed per line (default= 72 )",
    " ",
    "         if name.ext contains wildcards(*,?) then a directory is shown,",
    "          an eventual /b option is ignored in this case",
    " ",
    "       - prfname.ext is the name of the setup filename",
    " ",
    "If QEL is called without parameter, it will show the current directory *.* .",
    "After drawing you may abandon the changes or rewrite the file.",
    "If the file is rewritten, a backup copy is saved as  name.BAK.",
    " ",
    // The export, which --help shows and `qel ?` does not.
    "Usage:   qel --export svg|utf8 name.ext [-o out.ext]",
    " ",
    "where  - svg writes the drawing as an SVG picture: lines as strokes,",
    "         text as text, for web pages and documents",
    "       - utf8 writes it as UTF-8 text with LF line ends",
    "       - -o writes out.ext (replaced safely) instead of standard output",
    " ",
    "Save as... to a name ending in .SVG writes the picture from QEL.",
    " ",
};

// `qel ?` shows the usage without the export lines.
constexpr std::size_t kQuestionMarkLines = 18;

}  // namespace

// The span covers the whole table, export lines included, and stays valid because the table is
// static.
std::span<const std::string_view> usage_lines() {
    return kUsage;
}

namespace {

void show_usage() {
    for (std::string_view line : std::span(kUsage).first(kQuestionMarkLines)) {
        fullscreen::console_line(fullscreen::as_bytes(line), 0,
                                 static_cast<std::int16_t>(line.size()), 0);
    }
}

// Scratch fields for path parts: each part may hold 80 characters and a blank.
using PartField = std::array<Byte, 82>;

PartField blank_part() {
    PartField f;
    f.fill(' ');
    return f;
}

// Over-long names and extensions are cut to 8.3, as DOS cuts them.
void cut_to_8_3(PartField& name, PartField& ext) {
    // The name keeps 8 characters and the extension 4, its dot included: LONGFILENAME.HTML becomes
    // LONGFILE.HTM.
    fullscreen::field_fill(name, 8, static_cast<std::int16_t>(name.size() - 8), ' ');
    fullscreen::field_fill(ext, 4, static_cast<std::int16_t>(ext.size() - 4), ' ');
}

template <std::size_t N>
void compose_into(TextField<N>& out, const PartField& drive, const PartField& dir,
                  const PartField& name, const PartField& ext) {
    std::array<Byte, 4 * 82> path;
    path.fill(' ');
    // The result of path_compose counts one more than the text. For a 13-byte field at most 12
    // characters are kept, just enough for 8 + dot + 3; a result of 0 gives -1, which the clamp
    // turns into an empty field.
    const int len = fullscreen::path_compose(path, drive, dir, name, ext) - 1;
    // The composed text must leave room for its terminating blank.
    const int kept = std::clamp(len, 0, static_cast<int>(N) - 1);
    fullscreen::field_move_padded(out.bytes, 0, static_cast<std::int16_t>(N), path, 0,
                                  static_cast<std::int16_t>(kept), ' ');
    out.length = static_cast<std::int16_t>(kept);
}

// Step 7: the argument's drive and directory, and its name and extension.
void split_argument(ProgramState& p) {
    // One split feeds both fields: drive and directory go to arg_dir, name and extension to
    // file_name. An argument without a directory falls back to start_dir, which must therefore be
    // filled before this runs.
    PartField drive = blank_part(), dir = blank_part(), name = blank_part(), ext = blank_part();
    fullscreen::path_split(p.argument.bytes, drive, dir, name, ext);
    cut_to_8_3(name, ext);
    const PartField none = blank_part();
    compose_into(p.arg_dir, drive, dir, none, none);
    compose_into(p.file_name, none, none, name, ext);
    if (p.arg_dir.length == 0) p.arg_dir = p.start_dir;
}

// The profile: word 2 of the command line as given, else QEL.FSP in the
// current directory, else beside the program.
void find_profile(ProgramState& p) {
    fullscreen::ProfileCall call;
    call.name.fill(' ');
    int len = fullscreen::command_word(2, call.name);
    if (len <= 0) len = fullscreen::find_own_profile(call.name);
    // profile_found is both flag and length: 0 means no profile, and then profile_call is skipped.
    p.profile_found = static_cast<std::int16_t>(std::max(len, 0));
    if (p.profile_found > 0) {
        call.function = 0;
        call.length = p.profile_found;
        fullscreen::profile_call(call);
    }
}

// A folder named on the command line is listed, as if its name ended in a
// backslash, rather than opened as an empty file of its name.
void list_named_folder(TextField<80>& argument) {
    const std::string_view text = argument.view();
    // An empty argument, or one ending in a backslash or colon, has no last part that could be
    // mistaken for a file name.
    if (text.empty() || text.back() == '\\' || text.back() == ':') return;
    if (!platform::disk::is_directory(text)) return;
    const auto host = platform::disk::host_path(text);
    if (!host) return;
    std::string folder = platform::disk::dos_path_of(*host);
    if (folder.back() != '\\') folder += '\\';
    // A folder path longer than the 80-byte field leaves the argument as typed. Otherwise C:\BOXES
    // becomes C:\BOXES\, the split finds no name, and analyse_name puts the list pattern in its
    // place, which leads to the browser.
    if (folder.size() <= argument.bytes.size()) argument.set(folder);
}

void open_list(RecordList& list, int width) {
    list.status = 0;
    list.length = static_cast<std::int16_t>(width);
    list_open(list);
}

}  // namespace

void take_current_dir(TextField<kDirFieldSize>& dir) {
    fullscreen::IoRecord io;
    dir.bytes.fill(' ');
    fullscreen::dir_current(io, dir.bytes);
    dir.length = io.length;
}

StartResult start_up(ProgramState& p) {
    fullscreen::IoRecord io;
    // Taken before anything else, because analyse_name may select another drive and both
    // split_argument and shut_down need the original directory.
    fullscreen::dir_current(io, p.start_dir.bytes);
    p.start_dir.length = io.length;

    p.argument.bytes.fill(' ');
    p.argument.length = static_cast<std::int16_t>(fullscreen::command_word(1, p.argument.bytes));
    if (p.argument.length == 1 && p.argument.bytes[0] == '?') {
        show_usage();
        // Leaves before any list is opened or any drive selected, so there is nothing to undo.
        return StartResult::usage_shown;
    }
    if (p.argument.length == 0) p.argument.set("*.* ");
    // The option must be cut off first; otherwise its text would reach the folder test and the
    // split as part of the name.
    parse_option(p, p.argument.bytes, p.argument.length);
    // Set before analyse_name, which uses it for an empty name and as the wanted pattern of a
    // plain one.
    p.list_pattern.set("*.*");
    fullscreen::field_case(p.argument.bytes, 0, p.argument.length, 2);
    list_named_folder(p.argument);
    split_argument(p);

    analyse_name(p, p.state);
    // Follows analyse_name, which can replace arg_dir with the current directory of a drive. When
    // browsing, no file is chosen yet and the field is left alone.
    if (p.state == kStateOpen) p.open_file.dir = p.arg_dir.bytes;
    fullscreen::field_move_padded(p.paste_file_name, 0, 12, fullscreen::as_bytes("PASTE.QEL"), 0, 9,
                                  ' ');
    p.name_field.fill(' ');

    find_profile(p);

    p.dir = RecordList{};
    open_list(p.mem, kOpenFileRecordLength);
    open_list(p.pst, 256);
    open_list(p.del, 256);
    open_list(p.hlp, 256);
    build_key_help();
    return StartResult::ready;
}

void shut_down(ProgramState& p) {
    for (RecordList* list : {&p.mem, &p.pst, &p.del, &p.hlp, &p.dir}) {
        // A list without an anchor is passed over; start_up, for one, resets dir but does not open
        // it.
        if (list->anchor != nullptr) list_close(*list);
    }
    fullscreen::IoRecord io;
    // Changing the directory does not change the current drive under DOS, so both calls are
    // needed.
    fullscreen::drive_select(io, p.start_dir.bytes);
    fullscreen::dir_change(io, p.start_dir.bytes);
}

void parse_option(ProgramState& p, fullscreen::Buf name, std::int16_t& length) {
    // The defaults are set before any return, so a name without an option also resets what an
    // earlier call chose.
    p.file_kind = kTextFile;
    p.file_width = 256;
    const int len = std::min<int>(length, static_cast<int>(name.size()));
    if (len <= 1) return;
    const int slash = fullscreen::field_find_char(name, 0, static_cast<std::int16_t>(-len), '/');
    // slash counts from 1, so name[slash] is the character after it. A slash that is missing,
    // first or last leaves the name unchanged.
    if (slash <= 1 || slash >= len) return;
    const int letter = name[slash];
    if (letter == 'B' || letter == 'b') {
        p.file_kind = kBinaryFile;
        p.file_width = 72;
        const int digits = len - slash - 1;
        if (digits > 0) {
            const fullscreen::LongResult n =
                fullscreen::field_to_long(name, slash + 1, static_cast<std::int16_t>(digits));
            if (n.status == fullscreen::kConvOk && n.value >= 16 && n.value <= 80) {
                // Widths from 16 to 80 are rounded up to a multiple of 8; others leave 72. For
                // BOX.TXT/b20, len is 11 and slash 8, so two digits are read from offset 9, and 20
                // becomes 27 / 8 * 8 = 24.
                p.file_width = static_cast<std::int16_t>((n.value + 7) / 8 * 8);
            }
        }
    }
    // Everything from the slash on is blanked, whatever letter follows it. In BOX.TXT/b20 that is
    // 4 bytes from offset 7, leaving a length of 7.
    fullscreen::field_fill(name, slash - 1, static_cast<std::int16_t>(len - slash + 1), ' ');
    length = static_cast<std::int16_t>(slash - 1);
}

// Decides from file_name what comes next. With *.TXT the state is browse and that pattern is
// wanted; with BOX.TXT it is open, and list_pattern is kept as the wanted pattern.
void analyse_name(ProgramState& p, std::int16_t& state) {
    TextField<kFileNameSize>& name = p.file_name;
    if (name.length <= 0) {
        name = p.list_pattern;
    } else if (name.bytes[1] == ':') {
        fullscreen::IoRecord io;
        // The drive stays selected afterwards, and take_current_dir relies on that to read the new
        // drive's directory.
        fullscreen::drive_select(io, name.bytes);
        if (io.status == 0) {
            take_current_dir(p.arg_dir);
            name.set("*.*");
            p.list_pattern.set("");
        }
    }
    if (fullscreen::field_first_wildcard(name.bytes, 0, name.length) > 0) {
        p.wanted_pattern = name;
        state = kStateBrowse;
    } else {
        p.wanted_pattern = p.list_pattern;
        state = kStateOpen;
    }
}

// There is one saved_dir, so calls cannot be nested: a second enter_dir before leave_dir
// overwrites the way back.
void enter_dir(ProgramState& p, fullscreen::CBuf directory) {
    fullscreen::IoRecord io;
    p.saved_dir.fill(' ');
    fullscreen::dir_current(io, p.saved_dir);
    const auto size =
        static_cast<std::int16_t>(std::min<std::size_t>(directory.size(), kDirFieldSize));
    // Blank padding lets a shorter directory field match the full saved one.
    if (fullscreen::field_compare_padded(directory, 0, size, p.saved_dir, 0, kDirFieldSize, ' ') ==
        0) {
        // Two zero bytes tell leave_dir that no change was made. saved_dir also starts out zeroed,
        // so leave_dir does nothing before the first enter_dir.
        p.saved_dir[0] = 0;
        p.saved_dir[1] = 0;
        return;
    }
    fullscreen::drive_select(io, directory);
    fullscreen::dir_change(io, directory);
}

void leave_dir(ProgramState& p) {
    if (p.saved_dir[0] == 0 && p.saved_dir[1] == 0) return;
    fullscreen::IoRecord io;
    fullscreen::drive_select(io, p.saved_dir);
    fullscreen::dir_change(io, p.saved_dir);
}

}  // namespace qel
