// QELATR shows the colour attributes as the profile makes them look.
#include <string_view>

#include "attrviewer/attr_viewer.h"
#include "fullscreen/standard_options.h"
#include "platform/disk.h"
#include "platform/signals.h"

namespace {

constexpr std::string_view kUsage[] = {
    "Usage:   qelatr [prfname.ext]",
    " ",
    "where  - prfname.ext is the name of the setup filename",
    "         (default: QEL.FSP in the current folder, else beside the program)",
    " ",
    "QELATR shows the sixteen colours on fifteen backgrounds (0 to 14) as",
    "the profile makes them look.",
    " ",
};

}  // namespace

int main(int argc, char** argv) {
    platform::signals::init();
    // A standard option ends the program here with 0, before a profile is looked for or the screen
    // started. Otherwise platform::disk gets the arguments before run(), whose first step asks for
    // the first command word.
    if (fullscreen::standard_option(argc, argv, "qelatr", kUsage)) return 0;
    platform::disk::set_arguments(argc, argv);
    return qelatr::run();
}
