// Any bytes loaded as a text file and saved with no change come back as
// they were, unless the load said it could not keep them: the warnings
// that the first save over the file gives (split lines, changed bytes) or
// a load that failed or stopped short.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "boxpainter/file_io.h"
#include "boxpainter/program_state.h"
#include "fuzz_file.h"
#include "platform/disk.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_enter_folder();
    return 0;
}

namespace {

std::string read_back(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Warnings and failures after which the bytes need not come back.
bool load_kept_everything(const qel::RecordList& list) {
    constexpr std::int16_t kLossy = qel::kFileSplitLines | qel::kFileChangedBytes;
    return list.status == qel::kLoadOk && (list.selected & (kLossy | qel::kLoadFlags)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto p = std::make_unique<qel::ProgramState>();
    fuzz_write_file("fuzz.txt", data, size);
    p->file_kind = qel::kTextFile;
    p->file_width = 256;
    std::array<fullscreen::Byte, qel::kFileNameSize> name;
    name.fill(' ');
    std::memcpy(name.data(), "FUZZ.TXT", 8);
    qel::RecordList list;
    qel::load_file(*p, list, name);
    if (load_kept_everything(list)) {
        platform::disk::unlink_file("OUT.TXT");
        if (qel::write_new_file(list, "OUT.TXT") != qel::kSaveOk) std::abort();
        const std::string saved = read_back("out.txt");
        if (saved != std::string(reinterpret_cast<const char*>(data), size)) {
            std::fprintf(stderr, "saved as %zu other bytes:", saved.size());
            for (const unsigned char c : saved) std::fprintf(stderr, " %02X", c);
            std::fprintf(stderr, "\n");
            std::abort();
        }
    }
    qel::release_companions(*p, list);
    if (list.anchor != nullptr) qel::list_close(list);
    return 0;
}
