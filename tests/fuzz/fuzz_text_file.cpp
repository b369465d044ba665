// The text file reader on any file: read to its end as text (lines of 256
// bytes, long lines in pieces) or as binary records of a width the first
// byte chooses; every read ends, stays inside its buffer and tells a line
// end that fits what it delivered. The form scan finds the same form in
// one piece as a byte at a time.
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fullscreen/host_form.h"
#include "fullscreen/io_record.h"
#include "fullscreen/text_file.h"
#include "fuzz_file.h"
#include "platform/cp437.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_enter_folder();
    return 0;
}

// Each character's code page 437 byte, a character at a time, for bytes
// the scan found valid: what the reads of a UTF-8 file deliver.
static std::vector<fullscreen::Byte> decoded_slowly(const std::uint8_t* data, std::size_t size) {
    std::vector<fullscreen::Byte> out;
    std::size_t i = size >= 3 && std::memcmp(data, fullscreen::kBom, 3) == 0 ? 3 : 0;
    while (i < size) {
        const fullscreen::Byte lead = data[i];
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (length == 1) {
            out.push_back(lead);
            ++i;
            continue;
        }
        char32_t cp = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) cp = cp << 6 | (data[i + k] & 0x3F);
        const auto b = platform::cp437::file_byte(cp);
        if (!b) std::abort();
        out.push_back(*b);
        i += length;
    }
    return out;
}

// The form found in one piece is the one found a byte at a time, which
// takes no shortcut; where the bytes are valid, decoding them in one piece
// or a byte at a time gives each character's byte.
static void check_form_scan(const std::uint8_t* data, std::size_t size) {
    fullscreen::FormScan whole;
    std::vector<fullscreen::Byte> out(size);
    out.resize(whole.decode(data, size, out.data()));
    fullscreen::FormScan bytes;
    std::vector<fullscreen::Byte> one_by_one;
    for (std::size_t i = 0; i < size; ++i) {
        fullscreen::Byte b;
        if (bytes.decode(data + i, 1, &b) == 1) one_by_one.push_back(b);
    }
    if (whole.form() != bytes.form()) std::abort();
    fullscreen::FormScan fed;
    fed.feed(data, size);
    if (fed.form() != whole.form()) std::abort();
    if (!whole.may_be_utf8() || whole.unfinished() != 0) return;
    if (out != one_by_one || out != decoded_slowly(data, size)) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    check_form_scan(data + 1, size - 1);
    const bool binary = data[0] & 1;
    const std::int16_t width = binary ? static_cast<std::int16_t>(1 + data[0] / 2) : 256;
    fuzz_write_file("fuzz.txt", data + 1, size - 1);
    std::array<fullscreen::Byte, 81> name;
    name.fill(' ');
    std::memcpy(name.data(), "FUZZ.TXT", 8);
    fullscreen::IoRecord io;
    io.status = static_cast<std::int16_t>(
        (binary ? fullscreen::kTypeBinary : fullscreen::kTypeText) * 10 + fullscreen::kAccessRead);
    io.length = width;
    fullscreen::text_open(io, name);
    if (io.status != fullscreen::kFileOk) return 0;
    fullscreen::IoRecord info = io;
    fullscreen::text_info(info);
    std::vector<fullscreen::Byte> buffer(static_cast<std::size_t>(width));
    // Every read takes at least one byte or ends the file.
    for (std::size_t reads = 0;; ++reads) {
        if (reads > size + 2) std::abort();
        fullscreen::text_read(io, buffer);
        if (io.status == fullscreen::kFileEnd) break;
        if (io.length < 0 || io.length > width) std::abort();
        if (io.status != fullscreen::kFileOk &&
            !(io.status == fullscreen::kFileFailed && io.length == width))
            break;
        // A line end is one of the four, and a piece of a long line has none.
        fullscreen::IoRecord met = io;
        fullscreen::text_line_end(met);
        if (met.status < fullscreen::kEndNone || met.status > fullscreen::kEndCr) std::abort();
        if ((binary || io.status != fullscreen::kFileOk) && met.status != fullscreen::kEndNone)
            std::abort();
    }
    fullscreen::text_close(io);
    return 0;
}
