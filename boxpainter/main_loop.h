// QEL from the screen start to the end: the main loop alternates between
// the directory browser and runs of the editor on the open files.
#pragma once

#include "boxpainter/program_state.h"

namespace qel {

// Starts the screen with QEL's colours and geometry.
void start_screen(ProgramState& p);
// Runs the main loop from p.state until the last file is closed; ends the
// screen, closes the lists and returns to the starting directory. Returns
// the exit code, always 0.
int main_loop(ProgramState& p);

// QEL from its command line to its exit code.
int run_qel(int argc, const char* const* argv);

}  // namespace qel
