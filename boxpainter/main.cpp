// QEL, the box painter.
#include "boxpainter/export_command.h"
#include "boxpainter/main_loop.h"
#include "boxpainter/program_state.h"
#include "fullscreen/standard_options.h"
#include "platform/signals.h"

// Sets up signals before anything else, then takes the first match: an export command, a standard
// option ending with exit code 0, or the painter itself.
int main(int argc, char** argv) {
    platform::signals::init();
    if (qel::is_export_command(argc, argv)) return qel::run_export(argc, argv);
    if (fullscreen::standard_option(argc, argv, "qel", qel::usage_lines())) return 0;
    return qel::run_qel(argc, argv);
}
