// QEL, the box painter.
#include <cstdio>

#include "boxpainter/main_loop.h"
#include "boxpainter/editor_state.h"
#include "platform/disk.h"

int main(int argc, char** argv) {
    platform::disk::set_arguments(argc, argv);
    qel::ProgramState& p = qel::program();
    if (qel::start_up(p) == qel::StartResult::usage_shown) return 0;
    if (p.state == qel::kStateBrowse) {
        // NOT YET BUILT: the directory browser.
        std::printf("qel: the directory browser is not built yet; name a file to edit.\n");
        qel::shut_down(p);
        return 0;
    }
    qel::start_screen(p);
    return qel::main_loop(p);
}
