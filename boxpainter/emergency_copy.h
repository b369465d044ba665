// Emergency copies. When QEL is ended from outside (the terminal closed,
// SIGHUP, SIGTERM) or by a fatal error, every open file with unsaved
// changes is written beside itself as NAME.SAV, or NAME.SAV.1, .2, ... when
// that name is taken; the file itself is never written. The next load of the
// file says that a copy is there, in the load report's place.
#pragma once

#include <string>
#include <vector>

#include "boxpainter/program_state.h"

namespace qel {

// Makes writing the copies of p's open files the work of the termination hook.
void keep_emergency_copies(ProgramState& p);

// Marks a run of the editor: the current file's live list is then
// p.edit_list, and its record in MEM is out of date.
class EditingScope {
  public:
    EditingScope();
    ~EditingScope();
    EditingScope(const EditingScope&) = delete;
    EditingScope& operator=(const EditingScope&) = delete;
};

// Writes the copies now; the host names of the copies written.
std::vector<std::string> write_emergency_copies(ProgramState& p);

// After a load: notes whether copies of the file just loaded are there, for
// the editor to report once.
void note_emergency_copies(ProgramState& p);
// The report noted for the file just loaded, once; empty when none.
std::string take_emergency_report();

}  // namespace qel
