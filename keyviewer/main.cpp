// JORKEY shows what the key input delivers for every key pressed.
#include "keyviewer/key_viewer.h"
#include "platform/disk.h"

int main(int argc, char** argv) {
    platform::disk::set_arguments(argc, argv);
    return jorkey::run();
}
