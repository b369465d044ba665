// The profile reader on any profile: colours, palette, cursor, key
// remapping, mouse and editor lines, read into the screen settings.
#include <cstring>

#include "fullscreen/profile_reader.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_enter_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_write_file("fuzz.fsp", data, size);
    fullscreen::ProfileCall call;
    call.name.fill(' ');
    std::memcpy(call.name.data(), "FUZZ.FSP", 8);
    call.function = 0;
    call.length = 8;
    fullscreen::profile_call(call);
    call.function = 1;
    fullscreen::profile_call(call);
    return 0;
}
