/*
 * Undo and redo for the edited list, kept as record changes rather than as copies of the text.
 * history_begin sets one shared recorder to watch the edit list and the region's two companion
 * lists, the command makes its changes, and history_end files them as a step in the history found
 * under the list's anchor. Undo and redo take the step next to the current position and turn its
 * changes round, so that one step serves both directions. Begin and end have to enclose the
 * command, and a step can only be turned while the records are just as its neighbours left them.
 */
#include "boxpainter/edit_history.h"

#include <array>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "boxpainter/editor_state.h"

namespace qel {
namespace {

using fullscreen::Byte;

// One record change. `stored` is the side of the record that the list does
// not hold now: before the step for a done step, after it for an undone one.
struct Change {
    RecordChangeKind kind;
    std::int16_t end;
    std::int16_t number;
    std::uint16_t length;
    // Where the stored bytes start in the pool of the step that owns the change. Moving a change
    // to another step means adjusting this, as append does.
    std::uint32_t offset;
};

// A list's records, packed, for the region's companions.
struct ListCopy {
    std::vector<Byte> bytes;
    std::vector<std::pair<std::uint16_t, std::int16_t>> records;  // length, line end
};

ListCopy copy_of(const RecordList& list) {
    ListCopy c;
    list_each_packed(list, [&c](fullscreen::CBuf packed, std::int16_t end) {
        c.bytes.insert(c.bytes.end(), packed.begin(), packed.end());
        c.records.emplace_back(static_cast<std::uint16_t>(packed.size()), end);
    });
    return c;
}

// Rebuilds the list from the copy, in the copy's order. On false the list has already been cleared
// and holds only what went in before the failure.
bool put_back(RecordList& list, const ListCopy& c) {
    list_clear(list);
    std::size_t at = 0;
    for (const auto& [length, end] : c.records) {
        // list_insert reports through status, so it is set afresh for each record. The negated
        // length goes with bytes that are already packed.
        list.status = 0;
        list.length = static_cast<std::int16_t>(-length);
        list_insert(list, fullscreen::CBuf(c.bytes).subspan(at, length));
        if (list.status != kListOk) return false;
        list_set_end(list, end);
        at += length;
    }
    return true;
}

struct Region {
    std::int16_t first_line = 0, last_line = 0, first_col = 0, last_col = 0, width = 0;
    std::int16_t box_edit = 0;
    ListCopy shadow, rstack;
};

Region marks_of(const ViewState& v) {
    Region r;
    r.first_line = v.mark_first_line;
    r.last_line = v.mark_last_line;
    r.first_col = v.mark_first_col;
    r.last_col = v.mark_last_col;
    r.width = v.region_width;
    r.box_edit = v.box_edit;
    return r;
}

// box_edit is left out, so switching it alone does not count as work on the region.
bool same_marks(const Region& a, const Region& b) {
    return a.first_line == b.first_line && a.last_line == b.last_line &&
           a.first_col == b.first_col && a.last_col == b.last_col && a.width == b.width;
}

struct RegionPair {
    Region before, after;
};

struct Step {
    std::vector<Change> changes;
    std::vector<Byte> bytes;
    ViewState before, after;
    std::shared_ptr<RegionPair> region;  // when the command worked on the region

    // Counts the elements in use, not the reserved capacity; the 4 is a record's two-byte length
    // and two-byte line end. Whoever alters a kept step takes its old size off History::bytes
    // first and adds the new one afterwards, or the total drifts.
    std::size_t size() const {
        std::size_t n = sizeof(Step) + changes.size() * sizeof(Change) + bytes.size();
        if (region) {
            for (const Region* r : {&region->before, &region->after})
                n += r->shadow.bytes.size() + r->rstack.bytes.size() +
                     4 * (r->shadow.records.size() + r->rstack.records.size());
        }
        return n;
    }
};

struct History {
    std::deque<Step> steps;
    // Runs from 0 to steps.size(). With 5 steps and pos 3, undo takes steps[2] and redo takes
    // steps[3].
    std::size_t pos = 0;  // the steps before it are done
    long saved = 0;       // the position of the text on the disk; -1: none
    std::size_t bytes = 0;
    // False once steps were dropped for the bounds or forgotten: undoing all that is left then no
    // longer leads back to the text the history began with.
    bool complete = true;
};

int max_steps = 1000;
std::size_t max_bytes = 32u << 20;
bool fail_next = false;

std::unordered_map<fullscreen::BlockPtr, History>& histories() {
    static std::unordered_map<fullscreen::BlockPtr, History> all;
    return all;
}

// Makes the history on first use. A list already modified by then has no position that matches the
// disk, so the first call has to come before a command's own changes; history_begin sees to that.
History& history_of(const RecordList& list) {
    auto [at, made] = histories().try_emplace(list.anchor);
    if (made && list.modified != 0) at->second.saved = -1;
    return at->second;
}

// For when the recorded changes no longer fit the list, after a failed recording or a half-turned
// step. With saved at -1, no later position passes for the saved text.
void forget_all(History& h) {
    h.steps.clear();
    h.steps.shrink_to_fit();
    h.pos = 0;
    h.saved = -1;
    h.bytes = 0;
    h.complete = false;
}

// The buffers of the step dropped last, for the next command to fill: a
// file near its bounds then records without new memory.
Step spare;

// Drops the oldest steps, but keeps the newest one even if it alone exceeds the byte limit. It
// counts on pos standing at the end of the steps, as keep_step leaves it; otherwise --pos could
// fall below 0.
void keep_bounds(History& h) {
    while (h.steps.size() > 1 &&
           (h.steps.size() > static_cast<std::size_t>(max_steps) || h.bytes > max_bytes)) {
        h.bytes -= h.steps.front().size();
        spare = std::move(h.steps.front());
        h.steps.pop_front();
        --h.pos;
        // Positions move down with the dropped step: saved 3 becomes 2. Saved 0 was the text
        // before that step, which undo can no longer reach, so it becomes -1.
        h.saved = h.saved > 0 ? h.saved - 1 : -1;
        h.complete = false;
    }
}

void store(Step& s, RecordChangeKind kind, int number, fullscreen::CBuf packed, std::int16_t end) {
    // Throws once on request and takes the path of a real shortage: record drops the step, and
    // history_end then forgets the whole history.
    if (fail_next) {
        fail_next = false;
        throw std::bad_alloc();
    }
    s.changes.push_back({kind, end, static_cast<std::int16_t>(number),
                         static_cast<std::uint16_t>(packed.size()),
                         static_cast<std::uint32_t>(s.bytes.size())});
    s.bytes.insert(s.bytes.end(), packed.begin(), packed.end());
}

// A shift keeps, beside its first record in the change, what list_shift
// needs to make it again or take it back.
constexpr std::size_t kShiftBytes = 7;

// Numbers go low byte first in 16 bits: last = 300 is stored as 44, 1 and read back by shift_of as
// 44 | 1 << 8 = 300. The order has to match shift_of.
std::array<Byte, kShiftBytes> shift_bytes(const ListShift& s) {
    const auto last = static_cast<std::uint16_t>(s.last);
    const auto pos = static_cast<std::uint16_t>(s.pos);
    return {static_cast<Byte>(last),
            static_cast<Byte>(last >> 8),
            static_cast<Byte>(pos),
            static_cast<Byte>(pos >> 8),
            static_cast<Byte>(s.way),
            s.in,
            s.out};
}

ListShift shift_of(int first, fullscreen::CBuf b) {
    ListShift s;
    if (b.size() != kShiftBytes) return s;
    s.first = first;
    s.last = b[0] | b[1] << 8;
    s.pos = b[2] | b[3] << 8;
    s.way = static_cast<ShiftWay>(b[4]);
    s.in = b[5];
    s.out = b[6];
    return s;
}

// The command under way: its changes and what it found of the region.
class Recorder : public ListRecorder {
  public:
    // The companions are watched only when they are saved for this list. Clearing the buffers
    // taken from the spare step keeps their capacity.
    void begin(RecordList& list, const RecordList& shadow, const RecordList& rstack) {
        file_ = list.anchor;
        shadow_ = list.shadow_saved ? shadow.anchor : nullptr;
        rstack_ = list.rstack_saved ? rstack.anchor : nullptr;
        step_ = Step{};
        step_.changes.swap(spare.changes);
        step_.bytes.swap(spare.bytes);
        step_.changes.clear();
        step_.bytes.clear();
        step_.before = list.view;
        failed_ = false;
        shadow_before_.reset();
        rstack_before_.reset();
        if (file_ != nullptr) list_watch(list, this);
        if (shadow_ != nullptr) list_watch(shadow, this);
        if (rstack_ != nullptr) list_watch(rstack, this);
    }

    // By the anchors the command began with: a command may close the list.
    void stop() {
        for (fullscreen::BlockPtr anchor : {file_, shadow_, rstack_}) {
            if (anchor == nullptr) continue;
            // list_unwatch is given a list, so an otherwise empty one carries the remembered
            // anchor; the real list may have another anchor by now.
            RecordList gone;
            gone.anchor = anchor;
            list_unwatch(gone);
        }
    }

    // Called by the lists while the command runs. An allocation failure is caught here, so the
    // command itself goes on; the rest of its changes are then ignored and history_end sees
    // failed().
    void record(const RecordList& list, const RecordChange& c) override {
        if (failed_) return;
        try {
            if (list.anchor == file_ && c.kind == RecordChangeKind::shift) {
                store(step_, c.kind, c.number, shift_bytes(c.shift), 0);
            } else if (list.anchor == file_) {
                // An inserted record is in the list already, so its bytes are not stored; turn
                // picks them up when the insert is undone.
                const bool keeps_bytes =
                    c.kind == RecordChangeKind::remove || c.kind == RecordChangeKind::replace;
                store(step_, c.kind, c.number, keeps_bytes ? c.packed : fullscreen::CBuf{}, c.end);
            } else if (list.anchor == shadow_) {
                // Only the first change of a command copies the companion. The copy serves as the
                // state before the command, so this has to be called before the list is altered.
                if (!shadow_before_) shadow_before_ = copy_of(list);
            } else if (list.anchor == rstack_) {
                if (!rstack_before_) rstack_before_ = copy_of(list);
            }
        } catch (const std::bad_alloc&) {
            failed_ = true;
            step_ = Step{};
        }
    }

    // The file list went during the command: a list opened after it may
    // have the same anchor, and is another file.
    void forget_file() {
        stop();
        file_ = shadow_ = rstack_ = nullptr;
    }

    fullscreen::BlockPtr file() const { return file_; }
    bool failed() const { return failed_; }
    Step& step() { return step_; }

    // The region before and after the command, when the command worked on it.
    std::shared_ptr<RegionPair> region(const ViewState& now, const RecordList& shadow,
                                       const RecordList& rstack) {
        const Region was = marks_of(step_.before);
        const Region is = marks_of(now);
        if (!shadow_before_ && !rstack_before_ && same_marks(was, is)) return nullptr;
        auto pair = std::make_shared<RegionPair>();
        pair->before = was;
        pair->after = is;
        if (shadow_ != nullptr) {
            pair->after.shadow = copy_of(shadow);
            // Without a copy from record the companion did not change, and its present contents
            // serve for both sides.
            pair->before.shadow = shadow_before_ ? std::move(*shadow_before_) : pair->after.shadow;
        }
        if (rstack_ != nullptr) {
            pair->after.rstack = copy_of(rstack);
            pair->before.rstack = rstack_before_ ? std::move(*rstack_before_) : pair->after.rstack;
        }
        return pair;
    }

  private:
    fullscreen::BlockPtr file_ = nullptr, shadow_ = nullptr, rstack_ = nullptr;
    Step step_;
    bool failed_ = false;
    std::optional<ListCopy> shadow_before_, rstack_before_;
};

Recorder recorder;
long last_run = 0;
bool open_run = false;  // the newest step belongs to the run of last_run
bool merging = false;
bool in_step = false;
bool running = false;

// Joins a later command of the same run to the kept step. `before` stays that of the first
// command, so one undo takes back the whole run. With 40 bytes already in the pool, a change at
// offset 0 moves to offset 40.
void append(Step& into, Step& more) {
    const auto shift = static_cast<std::uint32_t>(into.bytes.size());
    for (Change c : more.changes) {
        c.offset += shift;
        into.changes.push_back(c);
    }
    into.bytes.insert(into.bytes.end(), more.bytes.begin(), more.bytes.end());
    into.after = more.after;
    if (!more.region) return;
    if (into.region) {
        into.region->after = std::move(more.region->after);
    } else {
        into.region = std::move(more.region);
    }
}

// A new step after an undo replaces the steps that could still be redone. Their sizes come off the
// total before they are erased.
void keep_step(History& h, Step&& s, bool merge) {
    if (h.pos < h.steps.size()) {
        for (std::size_t i = h.pos; i < h.steps.size(); ++i) h.bytes -= h.steps[i].size();
        h.steps.erase(h.steps.begin() + static_cast<long>(h.pos), h.steps.end());
        // A saved text among the erased steps is out of reach: with pos 2, saved 4 becomes -1,
        // while saved 2 still holds.
        if (h.saved > static_cast<long>(h.pos)) h.saved = -1;
    }
    if (merge && !h.steps.empty()) {
        h.bytes -= h.steps.back().size();
        append(h.steps.back(), s);
    } else {
        h.steps.push_back(std::move(s));
        ++h.pos;
    }
    h.bytes += h.steps.back().size();
    keep_bounds(h);
}

// Copies record n into the pool as the step's stored side.
bool take_record(RecordList& list, int n, Change& c, std::vector<Byte>& pool) {
    fullscreen::CBuf packed;
    std::int16_t end = 0;
    if (!list_packed(list, n, packed, end)) return false;
    c.offset = static_cast<std::uint32_t>(pool.size());
    c.length = static_cast<std::uint16_t>(packed.size());
    c.end = end;
    pool.insert(pool.end(), packed.begin(), packed.end());
    return true;
}

// One change turned round: what the list holds and what the step stores
// trade places.
bool turn(RecordList& list, Change& c, fullscreen::CBuf stored, bool undo,
          std::vector<Byte>& pool) {
    const int n = c.number;
    // Undoing an insert and redoing a remove both take the record out; the other two pairings put
    // it in.
    const bool removes = (c.kind == RecordChangeKind::insert) == undo;
    switch (c.kind) {
        case RecordChangeKind::insert:
        case RecordChangeKind::remove:
            if (removes) {
                // The record is copied before it is deleted, since these bytes are what the
                // opposite turn inserts again.
                if (!take_record(list, n, c, pool)) return false;
                list.status = static_cast<std::int16_t>(n);
                list_delete(list);
            } else {
                // The end is read before the change is reset to an empty stored side: from here on
                // the list holds the record.
                const std::int16_t end = c.end;
                c.offset = static_cast<std::uint32_t>(pool.size());
                c.length = 0;
                c.end = 0;
                list.status = static_cast<std::int16_t>(n);
                list.length = static_cast<std::int16_t>(-static_cast<int>(stored.size()));
                list_insert(list, stored);
                if (list.status == kListOk) list_set_end(list, end);
            }
            break;
        case RecordChangeKind::replace: {
            const std::int16_t end = c.end;
            // The present record goes to the pool first. `stored` points into the step's old
            // bytes, so growing the pool does not disturb it.
            if (!take_record(list, n, c, pool)) return false;
            list_replace_packed(list, n, stored, end);
            break;
        }
        case RecordChangeKind::shift: {
            const ListShift done = shift_of(n, stored);
            // The stored form always describes the shift as first done and is copied on unchanged;
            // only the call is reversed for undo.
            ListShift now = undo ? list_shift_reversed(done) : done;
            const Byte expected = now.out;
            c.offset = static_cast<std::uint32_t>(pool.size());
            pool.insert(pool.end(), stored.begin(), stored.end());
            list_shift(list, now);
            // The byte pushed out has to be the one that was recorded. Another byte means the list
            // is not in the state the step expects, and the turn fails.
            return list.status == kListOk && now.out == expected;
        }
        case RecordChangeKind::end: {
            const std::int16_t end = c.end;
            fullscreen::CBuf packed;
            // list_packed writes the list's present end into c.end, which completes the exchange
            // with the end saved above.
            if (!list_packed(list, n, packed, c.end)) return false;
            list_set_end(list, end);
            return true;
        }
    }
    return list.status == kListOk;
}

// False may leave some changes turned and others not, and the caller then has to give up the
// history.
bool turn_step(RecordList& list, Step& s, bool undo) {
    std::vector<Byte> pool;
    const std::size_t count = s.changes.size();
    try {
        pool.reserve(s.bytes.size());
        for (std::size_t k = 0; k < count; ++k) {
            // Undo goes from the last change to the first, because each record number holds only
            // in the list as it was when that change was made.
            Change& c = s.changes[undo ? count - 1 - k : k];
            const fullscreen::CBuf stored = fullscreen::CBuf(s.bytes).subspan(c.offset, c.length);
            if (!turn(list, c, stored, undo, pool)) return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Replaced only after the loop, as every `stored` view points into the old bytes.
    s.bytes = std::move(pool);
    return true;
}

// Outside box editing on both sides the marks may be moved freely. Otherwise they have to match
// already, or the region is left alone while the text is still turned.
bool region_fits(const Region& to, const ViewState& now) {
    return (to.box_edit == 0 && now.box_edit == 0) || same_marks(to, marks_of(now));
}

void put_region(const Region& r, ViewState& v) {
    ProgramState& p = program();
    v.mark_first_line = r.first_line;
    v.mark_last_line = r.last_line;
    v.mark_first_col = r.first_col;
    v.mark_last_col = r.last_col;
    v.region_width = r.width;
    if (p.edit_list.shadow_saved && p.shadow.anchor) put_back(p.shadow, r.shadow);
    if (p.edit_list.rstack_saved && p.rstack.anchor) put_back(p.rstack, r.rstack);
}

// The cursor where the step's change was, in the view as it is now.
void put_cursor(const ViewState& at, ViewState& v) {
    int line = at.cursor_line;
    if (at.lines_per_record != v.lines_per_record && at.lines_per_record > 0)
        line = (line - 1) / at.lines_per_record * v.lines_per_record + 1;
    // In this mode the cursor may not leave the marked box, so a place outside it leaves the
    // cursor where it is.
    if (v.box_edit == 1 && (line < v.mark_first_line || line > v.mark_last_line ||
                            at.cursor_col < v.mark_first_col || at.cursor_col > v.mark_last_col))
        return;
    v.cursor_line = static_cast<std::int16_t>(line);
    v.cursor_col = at.cursor_col;
}

// Shared by undo and redo; false when there is no history or no step in that direction. With
// lines_only the records and the position change, but the modified flag, the region and the cursor
// stay as they were, unless the turn fails.
bool take(RecordList& list, bool undo, bool lines_only) {
    const auto at = histories().find(list.anchor);
    if (at == histories().end()) return false;
    History& h = at->second;
    if (undo ? h.pos == 0 : h.pos >= h.steps.size()) return false;
    // The recorder has to be off the list, or the turned changes would be recorded as new ones.
    recorder.stop();
    Step& s = h.steps[undo ? h.pos - 1 : h.pos];
    const std::int16_t modified = list.modified;
    h.bytes -= s.size();
    if (!turn_step(list, s, undo)) {
        // The list is partly turned: what is left of the history no longer fits it.
        forget_all(h);
        list.modified = 1;
        return false;
    }
    h.bytes += s.size();
    h.pos = undo ? h.pos - 1 : h.pos + 1;
    if (lines_only) {
        list.modified = modified;
        return true;
    }
    // Typing after an undo or redo starts a new step instead of joining the one just turned.
    last_run = 0;
    open_run = false;
    list.modified = static_cast<long>(h.pos) == h.saved ? 0 : 1;
    if (s.region) {
        const Region& r = undo ? s.region->before : s.region->after;
        if (region_fits(r, list.view)) put_region(r, list.view);
    }
    put_cursor(undo ? s.before : s.after, list.view);
    return true;
}

}  // namespace

void history_begin(StepRun run) {
    ProgramState& p = program();
    RecordList& list = p.edit_list;
    merging = false;
    if (list.anchor != nullptr) {
        const History& h = history_of(list);
        // Settled before last_run is overwritten and before begin replaces the recorder's file,
        // since both still describe the previous command here. The position has to be at the end,
        // so that an undone step is not extended.
        merging = run.key != 0 && run.key == last_run && open_run && h.pos == h.steps.size() &&
                  !h.steps.empty() && recorder.file() == list.anchor;
    }
    // A closing command may still join the run, but with 0 here the next one cannot.
    last_run = run.closes ? 0 : run.key;
    recorder.begin(list, p.shadow, p.rstack);
    in_step = true;
}

// Without a recorded change there is no step, even if the marks or the companions changed. Running
// out of memory costs the history, not the command's result.
void history_end() {
    ProgramState& p = program();
    RecordList& list = p.edit_list;
    recorder.stop();
    in_step = false;
    if (recorder.file() == nullptr) return;
    if (list.anchor != recorder.file()) {
        // The command closed the file or loaded it again.
        histories().erase(recorder.file());
        open_run = false;
        return;
    }
    History& h = history_of(list);
    if (recorder.failed()) {
        forget_all(h);
        open_run = false;
        return;
    }
    Step& s = recorder.step();
    if (s.changes.empty()) {
        spare.changes.swap(s.changes);
        spare.bytes.swap(s.bytes);
        // A command of the same run that changed nothing leaves the run open, so the next one can
        // still join it.
        if (!merging) open_run = false;
        return;
    }
    try {
        s.after = list.view;
        s.region = recorder.region(list.view, p.shadow, p.rstack);
        keep_step(h, std::move(s), merging);
        open_run = last_run != 0;
    } catch (const std::bad_alloc&) {
        forget_all(h);
        open_run = false;
    }
}

bool history_in_step() {
    return in_step;
}

void history_run(bool on) {
    running = on;
}

bool history_running() {
    return running;
}

bool history_undo() {
    return take(program().edit_list, true, false);
}

bool history_redo() {
    return take(program().edit_list, false, false);
}

// Marks the present position as the text on the disk; undoing or redoing back to it clears the
// modified flag.
void history_saved(const RecordList& list) {
    if (list.anchor == nullptr) return;
    History& h = history_of(list);
    h.saved = static_cast<long>(h.pos);
}

bool history_at_saved(const RecordList& list) {
    const auto at = histories().find(list.anchor);
    if (at == histories().end()) return list.modified == 0;
    return static_cast<long>(at->second.pos) == at->second.saved;
}

// For a list that is going away, as its anchor may later belong to another file. During a command
// the recorder lets go as well, so that history_end files nothing.
void history_drop(const RecordList& list) {
    histories().erase(list.anchor);
    if (recorder.file() != list.anchor || list.anchor == nullptr) return;
    open_run = false;
    if (in_step) recorder.forget_file();
}

// Steps already kept are not trimmed here; the new bounds apply when the next step is kept.
void history_set_bounds(int steps, std::size_t bytes) {
    max_steps = steps;
    max_bytes = bytes;
}

HistorySize history_size(const RecordList& list) {
    const auto at = histories().find(list.anchor);
    if (at == histories().end()) return {};
    const History& h = at->second;
    return {static_cast<int>(h.pos), static_cast<int>(h.steps.size() - h.pos), h.bytes, h.complete};
}

bool history_undo_lines(RecordList& list) {
    return take(list, true, true);
}

bool history_redo_lines(RecordList& list) {
    return take(list, false, true);
}

void history_fail_next_allocation() {
    fail_next = true;
}

}  // namespace qel
