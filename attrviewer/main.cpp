// QELATR shows the colour attributes as the profile makes them look.
#include "attrviewer/attr_viewer.h"
#include "platform/disk.h"

int main(int argc, char** argv) {
    platform::disk::set_arguments(argc, argv);
    return qelatr::run();
}
