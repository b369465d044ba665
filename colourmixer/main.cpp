// QELMIX mixes colours in the VGA palette.
#include "colourmixer/colour_mixer.h"
#include "platform/disk.h"

int main(int argc, char** argv) {
    platform::disk::set_arguments(argc, argv);
    return qelmix::run();
}
