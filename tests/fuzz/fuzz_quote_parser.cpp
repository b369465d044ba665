// The field editor's quote syntax ('text' and 'hex digits) on any entry of
// up to 80 bytes: the parsed length stays inside the field, the error
// position at most one past it (an odd count of digits in a full field).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "boxpainter/field_editor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qel::FieldText text;
    text.fill(' ');
    std::memcpy(text.data(), data, std::min(size, text.size()));
    int parsed = -1;
    const int error = qel::parse_entry(text, parsed);
    if (error < 0 || error > qel::kFieldSize + 1) std::abort();
    if (error == 0 && (parsed < 0 || parsed > qel::kFieldSize)) std::abort();
    return 0;
}
