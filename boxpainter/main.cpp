// QEL, the box painter.
#include "boxpainter/main_loop.h"
#include "boxpainter/program_state.h"
#include "fullscreen/standard_options.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
    platform::signals::init();
    if (fs::standard_option(argc, argv, "qel", qel::usage_lines())) return 0;
    return qel::run_qel(argc, argv);
}
