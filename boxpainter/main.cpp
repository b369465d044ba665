// QEL, the box painter.
#include "boxpainter/main_loop.h"

int main(int argc, char** argv) {
    return qel::run_qel(argc, argv);
}
