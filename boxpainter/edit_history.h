// Undo and redo. Each open file keeps a history of steps beside its file
// list (known by the list's anchor, so the control block keeps its size and
// travels into MEM as before). The line store tells the history of every
// change to the file list's records; the editor loop groups them into
// steps, one per command, or one per run of typed characters or of drawing
// steps. A step keeps the records it touched, packed as the line store
// keeps them, the view before and after it, and, when the command worked
// on the marked region, the region's SHADOW and RSTACK lists before and
// after it. The file is unmodified exactly when the history stands where
// it stood at the load or the last save.
#pragma once

#include <cstddef>
#include <cstdint>

#include "boxpainter/record_list.h"

namespace qel {

// A command's place in a run: commands with the same nonzero run key, one
// after another, make one step; `closes` ends the run after this command.
struct StepRun {
    long key = 0;
    bool closes = false;
};

// Around each command of the editor, on the current file
// (program().edit_list and its companions).
void history_begin(StepRun run);
void history_end();

// True between history_begin and history_end: a command is under way.
bool history_in_step();
// The editor runs on the current file, from its first command wait to its
// last; outside a run the open-file records hold copies of the file list
// that its lines must not change under.
void history_run(bool running);
bool history_running();

// Ctrl-Z and Alt-Z on the current file: the view and the region follow,
// the window is left to the caller. False when there is no step to take.
bool history_undo();
bool history_redo();

// The file as it is now is the one on the disk.
void history_saved(const RecordList& list);
// True when the history stands where the file was loaded or last saved.
bool history_at_saved(const RecordList& list);
// The file is closed or loaded again: its history goes.
void history_drop(const RecordList& list);

// The bounds, from the oldest step dropped first: at most this many steps
// and stored bytes per file (the newest step always stays).
void history_set_bounds(int steps, std::size_t bytes);

struct HistorySize {
    int undoable = 0;
    int redoable = 0;
    std::size_t bytes = 0;
    bool complete = true;  // no step was ever dropped
};
HistorySize history_size(const RecordList& list);

// The lines alone, for checks: the file list back by one step or on by one,
// leaving the view and the region as they are. False when there is none.
bool history_undo_lines(RecordList& list);
bool history_redo_lines(RecordList& list);

// Makes the history's next allocation fail, as when memory runs out.
void history_fail_next_allocation();

}  // namespace qel
