// QEL, the box painter.
#include <cstdio>

#include "boxpainter/program_state.h"
#include "platform/disk.h"

int main(int argc, char** argv) {
    platform::disk::set_arguments(argc, argv);
    static qel::ProgramState p;
    if (qel::start_up(p) == qel::StartResult::usage_shown) return 0;

    // NOT YET BUILT: the screen, the directory browser and the editor.
    if (p.state == qel::kStateOpen) {
        std::printf("qel: %.*s%.*s would open as %s with %d bytes per line.\n",
                    static_cast<int>(p.arg_dir.length), p.arg_dir.bytes.data(),
                    static_cast<int>(p.file_name.length), p.file_name.bytes.data(),
                    p.file_kind == qel::kBinaryFile ? "binary" : "text", p.file_width);
    } else {
        std::printf("qel: the directory %.*s would be shown with the pattern %.*s.\n",
                    static_cast<int>(p.arg_dir.length), p.arg_dir.bytes.data(),
                    static_cast<int>(p.wanted_pattern.length), p.wanted_pattern.bytes.data());
    }
    std::printf("qel: the editor is not built yet; `qel ?` shows the usage.\n");
    qel::shut_down(p);
    return 0;
}
