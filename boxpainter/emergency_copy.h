// Emergency copies. When QEL is ended from outside (the terminal closed,
// SIGHUP, SIGTERM) or by a fatal error, every open file with unsaved
// changes is written beside itself as NAME.sav, or NAME.sav.1, .2, ... when
// that name is taken (boxpainter/copy_names.h); the file itself is never
// written. Where no whole copy can be made beside the file (a full disk, a
// folder the user cannot write, a name too long, the folder gone, a name
// that is not a regular file), the copy goes to $XDG_STATE_HOME/qel
// (~/.local/state/qel), else to a folder of the user's own among the
// temporary files, /tmp/qel-UID; a copy cut short is removed. The next
// load of the file names the copies, wherever they are, in the load
// report's place.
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

// Writes the copies now; the host paths of the copies written.
std::vector<std::string> write_emergency_copies(ProgramState& p);

// After a load: notes whether copies of the file just loaded are there, for
// the editor to report once.
void note_emergency_copies(ProgramState& p);
// The report noted for the file just loaded, once; empty when none.
std::string take_emergency_report();

}  // namespace qel
