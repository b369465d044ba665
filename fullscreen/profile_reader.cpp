/*
 * Turns a profile, a text file of one-letter option lines, into settings of the shared screen
 * state. profile_call either stores a file name or reads the file; the reader takes the stored
 * name first, then the environment variable, then the default name. Each line goes to interpret,
 * which checks its first letter against those the running variant accepts and hands the text after
 * "=" to one setter. Settings that no line mentions keep their values, so defaults must be in
 * place before the reading. find_own_profile stands apart: it only looks for a file that opens and
 * gives back its name.
 */
#include "fullscreen/profile_reader.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "fullscreen/dos_services.h"
#include "fullscreen/key_input.h"
#include "fullscreen/screen_state.h"
#include "fullscreen/text_file.h"
#include "platform/console.h"

namespace fullscreen {
namespace {

constexpr std::int16_t kLineMax = 80;
constexpr std::string_view kDefaultProfile = "FSCREEN.FSP ";
constexpr std::string_view kProfileVariable = "FS.PROFILE ";
constexpr std::int32_t kDefaultDoubleClick = 250;
constexpr std::int32_t kLongestDoubleClick = 1024;

struct ProfileName {
    std::array<Byte, kProfileNameSize> text;
    int length = 0;
    ProfileName() { text.fill(' '); }
};

// The one name kept between calls. It starts blank with length 0, which profile_file takes as "no
// name set".
ProfileName& stored_name() {
    static ProfileName name;
    return name;
}

void set_name(const ProfileCall& call) {
    ProfileName& name = stored_name();
    // A length below 0 becomes 0 and one above 80 becomes 80, so later copies of `length` bytes
    // stay inside the text.
    name.length = std::clamp<int>(call.length, 0, kProfileNameSize);
    field_move_padded(name.text, 0, kProfileNameSize, call.name, 0,
                      static_cast<std::int16_t>(name.length), ' ');
}

// ---------------------------------------------------------------------------
// Choosing the file

// Room for the longest environment value and its terminating blank.
using NameField = std::array<Byte, 128>;

void put_name(NameField& field, std::string_view text) {
    std::copy(text.begin(), text.end(), field.begin());
}

NameField profile_file() {
    NameField field;
    field.fill(' ');
    const ProfileName& name = stored_name();
    // A name set by function 0 wins, and the environment is then not consulted.
    if (name.length > 0) {
        std::copy_n(name.text.begin(), name.length, field.begin());
        return field;
    }
    const int len = env_value(as_bytes(kProfileVariable), field);
    if (len > 0) {
        field[len] = ' ';
        field_case(field, 0, static_cast<std::int16_t>(len), 2);
    } else {
        // The field is blanked again so that nothing from the lookup can trail behind the default
        // name.
        field.fill(' ');
        put_name(field, kDefaultProfile);
    }
    return field;
}

// ---------------------------------------------------------------------------
// Interpreting a line

std::string_view letters_of(Variant variant) {
    // The variant decides which letters count: qelmix ignores T, B, E, F and U, and qelatr ignores
    // D and M as well. The other two take the full list.
    switch (variant) {
        case Variant::qelmix:
            return "ACKPODM";
        case Variant::qelatr:
            return "ACKPO";
        case Variant::qel:
        case Variant::jorkey:
            break;
    }
    return "ACKPODMTBEFU";
}

// The option's value: after the first "=" and the blanks behind it, or the
// whole line when it has no "=".
CBuf value_of(CBuf line) {
    const auto n = static_cast<std::int16_t>(line.size());
    const int equals = field_find_char(line, 0, n, '=');
    // The position counts from 1, so it is also the offset just past the "=": in "M=Y" it is 2,
    // and the value starts at offset 2.
    if (equals == 0) return line;
    CBuf value = line.subspan(static_cast<std::size_t>(equals));
    while (!value.empty() && value.front() == ' ') value = value.subspan(1);
    return value;
}

// A one-character choice: the position of the value's first character in
// `choices`, or -1 when it is not among them.
int choice(CBuf value, std::string_view choices) {
    // Only the first character matters, so "YES" chooses the same as "Y".
    if (value.empty()) return -1;
    const auto at = choices.find(static_cast<char>(value.front()));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

void set_from_choice(int& setting, CBuf value, std::string_view choices,
                     std::initializer_list<int> settings) {
    // `settings` runs parallel to `choices` and must be at least as long. With "UBS" and {1, 2,
    // 3}, a value of "B" is position 1 and gives 2; an unlisted character leaves the setting as it
    // was.
    const int at = choice(value, choices);
    if (at >= 0) setting = settings.begin()[at];
}

// Returns the text's size when the byte is absent, which callers test for. `from` may equal the
// size but must not exceed it.
std::size_t find_from(CBuf text, std::size_t from, Byte byte) {
    const auto it = std::find(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), byte);
    return static_cast<std::size_t>(it - text.begin());
}

bool blank(CBuf text) {
    return std::all_of(text.begin(), text.end(), [](Byte c) { return c == ' '; });
}

// A colour number; one that does not read counts as 0.
std::int64_t colour_number(CBuf text) {
    const LongResult r = field_to_long(text, 0, static_cast<std::int16_t>(text.size()));
    return r.status < 0 ? 0 : r.value;
}

// "A": pairs of background and foreground, separated by commas.
void set_colours(ScreenState& s, CBuf value) {
    std::size_t at = 0;
    for (int entry = 0; entry < kColourEntries && at <= value.size(); ++entry) {
        const std::size_t comma = find_from(value, at, ',');
        if (comma >= value.size()) return;  // no second number
        const std::size_t end = find_from(value, comma + 1, ',');
        CBuf second = value.subspan(comma + 1, end - comma - 1);
        // An empty second number counts as blank too, so "7,0,1," sets entry 0 and stops before
        // entry 1.
        if (blank(second)) return;
        const std::int64_t background = colour_number(value.subspan(at, comma - at));
        const std::int64_t foreground = colour_number(second);
        // Background goes in the high half of the byte: 7 and 0 give 0x70, 1 and 15 give 0x1F. The
        // mask drops what a background above 15 would carry beyond the byte.
        s.colour_table[entry] = static_cast<Byte>((background * 16 + foreground) & 0xFF);
        // The count says how many entries are set; it never exceeds the table.
        s.colour_count = std::min(s.colour_count + 1, kColourEntries);
        // Steps over the comma that ends the pair. When no comma followed, this is one past the
        // size and the loop condition ends the run.
        at = end + 1;
    }
}

// `digits` hexadecimal digits from the value's offset into bytes; digits
// beyond the line count as 0, as any other non-digit does.
template <std::size_t N>
std::array<Byte, N> hex_bytes(CBuf value, std::size_t off) {
    std::array<Byte, 2 * N> digits;
    digits.fill(' ');
    if (off < value.size()) {
        const std::size_t n = std::min(digits.size(), value.size() - off);
        std::copy_n(value.begin() + static_cast<std::ptrdiff_t>(off), n, digits.begin());
    }
    std::array<Byte, N> bytes{};
    field_from_hex(bytes, 0, digits, 0, static_cast<std::int16_t>(digits.size()));
    return bytes;
}

// Each key word is written low byte first: character, then scan code.
std::uint16_t key_word(CBuf value, std::size_t off) {
    const auto b = hex_bytes<2>(value, off);
    // The digits "0044" give the bytes 00 and 44, hence the word 0x4400.
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

void report_full_remap_table() {
    char text[64];
    // Even the longest short leaves the message within 64 bytes, so `n` is the number of
    // characters really in the buffer.
    const int n =
        std::snprintf(text, sizeof text, "Number of remappable keys exceeded! (max=%3hi)\n",
                      static_cast<short>(kRemapEntries));
    platform::console::write(
        {reinterpret_cast<const unsigned char*>(text), static_cast<std::size_t>(n)});
    platform::console::read_byte();  // the user acknowledges with a key
}

// "K": four digits, any two characters, four digits.
void add_remap(CBuf value) {
    // The second word starts at offset 6: "003B->0044" maps 0x3B00 to 0x4400. Once the table is
    // full, every further K line reports and waits for a key.
    if (!remap_add(key_word(value, 0), key_word(value, 6))) report_full_remap_table();
}

// "P": an index, a comma, then blue, green and red in hexadecimal.
void set_palette(ScreenState& s, CBuf value) {
    const std::size_t comma = find_from(value, 0, ',');
    if (comma >= value.size()) return;
    const LongResult index = field_to_long(value, 0, static_cast<std::int16_t>(comma));
    // Only indexes 0 to 15 exist; a bad index drops the whole line.
    if (index.status != kConvOk || index.value < 0 || index.value >= 16) return;
    const auto bgr = hex_bytes<3>(value, comma + 1);
    PaletteEntry& p = s.palette[index.value];
    // The DAC takes six bits for each colour part, so FF is stored as 63.
    p.blue = bgr[0] & 0x3F;
    p.green = bgr[1] & 0x3F;
    p.red = bgr[2] & 0x3F;
}

// "T": a number up to the next blank.
void set_double_click(ScreenState& s, CBuf value) {
    const std::size_t end = find_from(value, 0, ' ');
    const LongResult ms = field_to_long(value, 0, static_cast<std::int16_t>(end));
    const bool usable = ms.status == kConvOk && ms.value >= 0 && ms.value <= kLongestDoubleClick;
    // An unusable number does not keep the earlier setting but puts in 250. Both 0 and 1024 are
    // accepted.
    s.mouse.double_click_ms = usable ? ms.value : kDefaultDoubleClick;
}

void set_editor(ScreenState& s, CBuf value) {
    field_move_padded(s.editor_name, 0, kEditorNameSize, value, 0,
                      static_cast<std::int16_t>(value.size()), ' ');
    // Set even when the value is empty, so it tells that an E line was read, not that the name has
    // text.
    s.editor_named = true;
}

void interpret(ScreenState& s, CBuf line) {
    if (line.empty()) return;
    const Byte letter = line.front();
    // Lines that start with any other character are passed over. Only the first letter is looked
    // at, so a longer word before the "=" works as well.
    if (letters_of(s.variant).find(static_cast<char>(letter)) == std::string_view::npos) return;
    const CBuf value = value_of(line);
    switch (letter) {
        case 'A':
            return set_colours(s, value);
        case 'C':
            return set_from_choice(s.cursor_type, value, "UBS", {1, 2, 3});
        case 'K':
            return add_remap(value);
        case 'P':
            return set_palette(s, value);
        case 'O':
            return set_from_choice(s.output_mode, value, "BV", {1, 2});
        case 'D':
            return set_from_choice(s.directory_setting, value, "RC", {0, 1});
        case 'M':
            return set_from_choice(s.mouse_wanted, value, "NY", {0, 1});
        case 'T':
            return set_double_click(s, value);
        case 'B':
            return set_from_choice(s.beep, value, "NY", {0, 1});
        case 'E':
            return set_editor(s, value);
        case 'F':
            return set_from_choice(s.frame_setting, value, "CB", {1, 2});
        case 'U':
            return set_from_choice(s.utf8_files, value, "NY", {0, 1});
        default:
            return;
    }
}

void read_profile() {
    ScreenState& s = screen_state();
    // Reset before the file is opened: without a profile the count stays 0, and derive_colours
    // then leaves the default colours alone.
    s.colour_count = 0;
    NameField name = profile_file();
    IoRecord io;
    // `status` carries the request into text_open, file type in the tens and access in the units,
    // and comes back as the result.
    io.status = kTypeText * 10 + kAccessRead;
    io.length = kLineMax;
    text_open(io, name);
    if (io.status != kFileOk) return;  // no profile: the defaults stand

    std::array<Byte, kLineMax> line;
    // The end, a read error and a line too long all end the reading.
    for (text_read(io, line); io.status == kFileOk; text_read(io, line)) {
        // `length` now holds the length of the line just read. Bytes behind it may be left from an
        // earlier line, so only that many are used.
        field_case(line, 0, io.length, 2);
        interpret(s, CBuf(line).first(static_cast<std::size_t>(io.length)));
    }
    text_close(io);
}

}  // namespace

int profile_call(ProfileCall& call) {
    switch (call.function) {
        case 0:
            set_name(call);
            return 0;
        case 1:
            read_profile();
            return 0;
        default:
            // An unknown function changes nothing and returns its number less 2, so 5 returns 3.
            return call.function - 2;
    }
}

namespace {

// Tests a name by opening the file and closing it at once, so nothing stays open for the caller.
bool opens_for_reading(Buf name) {
    IoRecord io;
    io.status = kTypeText * 10 + kAccessRead;
    io.length = 80;
    text_open(io, name);
    if (io.status != kFileOk) return false;
    text_close(io);
    return true;
}

}  // namespace

int find_own_profile(Buf name) {
    constexpr std::string_view kName = "QEL.FSP  ";
    // Counts the name without its two trailing blanks, which end the name in the path field but
    // are not part of the returned length.
    constexpr int kNameLength = 7;
    std::array<Byte, 2 * kProfileNameSize> path;
    path.fill(' ');
    field_move(path, 0, as_bytes(kName), 0, kName.size());
    int len = 0;
    if (opens_for_reading(path)) {
        len = kNameLength;
    } else {
        // The first attempt left its name here, so the path is blanked before the folder goes in.
        path.fill(' ');
        const int dir = program_dir(path);
        // The name goes directly behind the folder: a folder of 10 characters gives a total length
        // of 17.
        field_move(path, dir, as_bytes(kName), 0, kName.size());
        if (opens_for_reading(path)) len = dir + kNameLength;
    }
    // A program folder too deep to name in a profile name field.
    if (len > kProfileNameSize || len > static_cast<int>(name.size())) return 0;
    field_move(name, 0, path, 0, static_cast<std::int16_t>(len));
    return len;
}

// The view points into the stored name. A later function 0 changes the text beneath it but not the
// length of a view already taken, so ask again after each naming.
std::string_view profile_name() {
    const ProfileName& name = stored_name();
    return {reinterpret_cast<const char*>(name.text.data()), static_cast<std::size_t>(name.length)};
}

}  // namespace fullscreen
