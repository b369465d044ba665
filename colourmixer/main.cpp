// QELMIX mixes colours in the VGA palette.
#include <string_view>

#include "colourmixer/colour_mixer.h"
#include "fullscreen/standard_options.h"
#include "platform/disk.h"
#include "platform/signals.h"

namespace {

constexpr std::string_view kUsage[] = {
    "Usage:   qelmix [delay]",
    " ",
    "where  - delay is the scan delay in milliseconds (default: none)",
    " ",
    "QELMIX mixes one colour from its blue, green and red parts and shows it",
    "in a swatch. F4 lists the colour names of RGB.TXT in the current folder;",
    "Esc or F3 quits.",
    " ",
};

}  // namespace

int main(int argc, char** argv) {
    platform::signals::init();
    // A handled standard option ends the program here, before the screen is started.
    if (fullscreen::standard_option(argc, argv, "qelmix", kUsage)) return 0;
    // The arguments are stored before run is called, because run begins by reading the scan delay
    // from the command line.
    platform::disk::set_arguments(argc, argv);
    return qelmix::run();
}
