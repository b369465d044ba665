// JORKEY shows what the key input delivers for every key pressed.
#include <string_view>

#include "fullscreen/standard_options.h"
#include "keyviewer/key_viewer.h"
#include "platform/disk.h"
#include "platform/signals.h"

namespace {

constexpr std::string_view kUsage[] = {
    "Usage:   jorkey",
    " ",
    "JORKEY shows the key word, kind and code of every key you press.",
    "Press Esc twice to end it.",
    " ",
};

}  // namespace

int main(int argc, char** argv) {
    platform::signals::init();
    if (fullscreen::standard_option(argc, argv, "jorkey", kUsage)) return 0;
    platform::disk::set_arguments(argc, argv);
    return jorkey::run();
}
