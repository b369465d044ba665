/*
 * Exercises change recording at two levels: a recorder attached to one record list, and the undo
 * history of the current file. Record numbers and text lengths travel in the list's own status and
 * length fields, so the helpers set them right before the call. A step is what happens between
 * history_begin and history_end; most history tests run changes that way, undo them and compare
 * the records with what they were. The history works on global program state, which the fixture
 * opens before a test and closes after it.
 */
#include "boxpainter/edit_history.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "boxpainter/editor_state.h"
#include "boxpainter/record_list.h"

namespace qel {
namespace {

// The record width goes in through length and the result comes back in status. A failed assertion
// leaves this helper, not the test that called it.
void open_list(RecordList& l, int width) {
    l.status = 0;
    l.length = static_cast<std::int16_t>(width);
    list_open(l);
    ASSERT_EQ(l.status, kListOk);
}

// A number past the last record works too, as the gap is filled first: with three records, writing
// number 5 adds 4 and then 5.
void write(RecordList& l, int n, const std::string& text) {
    l.status = static_cast<std::int16_t>(n);
    l.length = static_cast<std::int16_t>(text.size());
    list_write(l, fullscreen::as_bytes(text));
}

// Number 0 appends: with three records the new one becomes number 4.
void insert(RecordList& l, int n, const std::string& text) {
    l.status = static_cast<std::int16_t>(n);
    l.length = static_cast<std::int16_t>(text.size());
    list_insert(l, fullscreen::as_bytes(text));
}

void remove(RecordList& l, int n) {
    l.status = static_cast<std::int16_t>(n);
    list_delete(l);
}

// Moves one byte through records first to last, starting at offset 1 of the first, counted from 0.
// Inserting X into "one", "two", "three" gives "oXn", "etw", "othre": the records keep their
// lengths and hand their last byte on to the next. The returned copy carries the byte that fell
// out, here e.
ListShift shift(RecordList& l, int first, int last, ShiftWay way, char in) {
    ListShift s{first, last, 1, way, static_cast<fullscreen::Byte>(in)};
    list_shift(l, s);
    return s;
}

// list_set_end takes no record number and works on the record made current by the seek, so the
// seek must come first.
void set_end(RecordList& l, int n, std::int16_t end) {
    l.status = static_cast<std::int16_t>(n);
    list_seek(l);
    list_set_end(l, end);
}

// Each record's text and line end.
std::vector<std::pair<std::string, int>> lines(RecordList& l) {
    std::vector<std::pair<std::string, int>> out;
    fullscreen::Byte buffer[300];
    for (int n = 1; n <= l.count; ++n) {
        l.status = static_cast<std::int16_t>(n);
        list_read(l, buffer);
        // list_read_end belongs to the record just read, so it is fetched before the loop reads
        // the next one.
        out.emplace_back(std::string(reinterpret_cast<char*>(buffer), l.length), list_read_end(l));
    }
    return out;
}

// What a recorder hears.
struct Heard : ListRecorder {
    struct Item {
        RecordChangeKind kind;
        int number;
        std::string packed;
        int end;
        ListShift shift;
    };
    std::vector<Item> items;
    void record(const RecordList&, const RecordChange& c) override {
        // The packed bytes are copied into a string because the tests look at them after this call
        // has returned.
        items.push_back(
            {c.kind, c.number,
             std::string(reinterpret_cast<const char*>(c.packed.data()), c.packed.size()), c.end,
             c.shift});
    }
};

TEST(ListWatch, TellsEachChangeWithTheRecordAsItWas) {
    using K = RecordChangeKind;
    struct Case {
        const char* name;
        std::function<void(RecordList&)> change;
        std::vector<std::pair<K, int>> heard;  // kind, record number
        bool has_old_bytes;
    };
    // Setting the line end a record already has, here 0, tells nothing. A clear is told as
    // removals from the last record down, so the numbers of the records still to go do not change
    // on the way.
    const std::vector<Case> cases = {
        {"insert", [](RecordList& l) { insert(l, 2, "new"); }, {{K::insert, 2}}, false},
        {"append", [](RecordList& l) { insert(l, 0, "new"); }, {{K::insert, 4}}, false},
        {"write", [](RecordList& l) { write(l, 2, "other"); }, {{K::replace, 2}}, true},
        {"same length", [](RecordList& l) { write(l, 2, "BBB"); }, {{K::replace, 2}}, true},
        {"write past the end",
         [](RecordList& l) { write(l, 5, "far"); },
         {{K::insert, 4}, {K::insert, 5}},
         false},
        {"delete", [](RecordList& l) { remove(l, 2); }, {{K::remove, 2}}, true},
        {"shift",
         [](RecordList& l) { shift(l, 2, 3, ShiftWay::insert, 'X'); },
         {{K::shift, 2}},
         false},
        {"line end", [](RecordList& l) { set_end(l, 2, 3); }, {{K::end, 2}}, true},
        {"the same line end", [](RecordList& l) { set_end(l, 2, 0); }, {}, false},
        {"clear",
         [](RecordList& l) { list_clear(l); },
         {{K::remove, 3}, {K::remove, 2}, {K::remove, 1}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordList l;
        open_list(l, 256);
        for (const char* t : {"aaa", "bbb", "ccc"}) insert(l, 0, t);
        Heard heard;
        // Watching starts once the three records are in, so the case's own change is all that is
        // heard.
        ASSERT_TRUE(list_watch(l, &heard));
        c.change(l);
        ASSERT_EQ(heard.items.size(), c.heard.size());
        for (std::size_t i = 0; i < c.heard.size(); ++i) {
            EXPECT_EQ(heard.items[i].kind, c.heard[i].first);
            EXPECT_EQ(heard.items[i].number, c.heard[i].second);
        }
        // This looks at the last item alone; false in the table means unchecked, not that the
        // bytes are empty.
        if (c.has_old_bytes) {
            EXPECT_FALSE(heard.items.back().packed.empty());
        }
        list_close(l);
    }
}

// A shift is told after it is made, because the byte that came out is not known before. Offset 1
// of "abc" is b, and both the recorder's copy and the caller's must show it.
TEST(ListWatch, HearsAShiftOnceMadeWithTheByteThatCameOut) {
    RecordList l;
    open_list(l, 256);
    for (const char* t : {"abc", "def", "ghi"}) insert(l, 0, t);
    Heard heard;
    ASSERT_TRUE(list_watch(l, &heard));
    const ListShift made = shift(l, 1, 3, ShiftWay::remove, 'X');
    ASSERT_EQ(heard.items.size(), 1u);
    const ListShift& told = heard.items[0].shift;
    EXPECT_EQ(told.first, 1);
    EXPECT_EQ(told.last, 3);
    EXPECT_EQ(told.way, ShiftWay::remove);
    EXPECT_EQ(told.in, 'X');
    EXPECT_EQ(told.out, 'b');
    EXPECT_EQ(made.out, 'b');
    // Block requests fail from here until -1 lifts this. The first shift still works and is heard;
    // the second names record 9 of a list of three and is not, so the tally goes from 1 to 2.
    fullscreen::block_fail_after(0);
    shift(l, 1, 3, ShiftWay::insert, 'Y');  // records as they are: no block needed
    shift(l, 1, 9, ShiftWay::insert, 'Y');  // refused
    fullscreen::block_fail_after(-1);
    EXPECT_EQ(heard.items.size(), 2u);
    list_close(l);
}

TEST(ListWatch, StopsAtUnwatchAndCloseAndHearsNoFailedChange) {
    RecordList l;
    open_list(l, 256);
    insert(l, 0, "aaa");
    Heard heard;
    ASSERT_TRUE(list_watch(l, &heard));
    // With no block to be had, both the longer write and the insert fail, and the recorder must
    // not have been told of them beforehand.
    fullscreen::block_fail_after(0);
    write(l, 1, "longer text");
    insert(l, 1, "x");
    fullscreen::block_fail_after(-1);
    EXPECT_TRUE(heard.items.empty());
    list_unwatch(l);
    write(l, 1, "b");
    EXPECT_TRUE(heard.items.empty());
    ASSERT_TRUE(list_watch(l, &heard));
    // Copied before the close, so that another list can stand in for the closed one below. That
    // list owns nothing and is not closed itself.
    const fullscreen::BlockPtr anchor = l.anchor;
    list_close(l);
    EXPECT_TRUE(heard.items.empty()) << "a closed list is no longer watched";
    RecordList other;
    other.anchor = anchor;
    list_unwatch(other);
}

// Records appended many at a time are told one by one, each before it
// goes in, with the list whole for a recorder that looks at it.
TEST(ListWatch, HearsEachRecordAppendedManyAtATimeWithTheListWhole) {
    struct Looking : ListRecorder {
        std::vector<std::pair<int, std::vector<std::string>>> seen;
        void record(const RecordList& l, const RecordChange& c) override {
            // Walks the list in the middle of an append, which works only if the list is
            // consistent at the moment the recorder is called.
            std::vector<std::string> records;
            list_each_packed(l, [&](fullscreen::CBuf packed, std::int16_t) {
                records.emplace_back(reinterpret_cast<const char*>(packed.data()), packed.size());
            });
            seen.emplace_back(c.number, std::move(records));
        }
    };
    RecordList l;
    open_list(l, 256);
    insert(l, 0, "xyz");
    Looking looking;
    ASSERT_TRUE(list_watch(l, &looking));
    list_append_records(l, fullscreen::as_bytes("bcdefgh"), 3);
    ASSERT_EQ(l.status, kListOk);
    using Seen = std::vector<std::string>;
    // The seven bytes are cut into bcd, efg and a short h. The list seen is one record short of
    // the number told: number 3 is heard while xyz and bcd are there.
    ASSERT_EQ(looking.seen.size(), 3u);
    EXPECT_EQ(looking.seen[0], std::make_pair(2, Seen{"xyz"}));
    EXPECT_EQ(looking.seen[1], std::make_pair(3, Seen{"xyz", "bcd"}));
    EXPECT_EQ(looking.seen[2], std::make_pair(4, Seen{"xyz", "bcd", "efg"}));
    EXPECT_EQ(lines(l), (std::vector<std::pair<std::string, int>>{
                            {"xyz", 0}, {"bcd", 0}, {"efg", 0}, {"h", 0}}));
    list_close(l);
}

// The current file with its two companions, as the editor has them.
class History : public ::testing::Test {
  protected:
    // The three records go in outside a step, so undo cannot take them away. modified is cleared
    // afterwards, which makes them count as the text as loaded.
    void SetUp() override {
        ProgramState& p = program();
        open_list(p.edit_list, 256);
        open_list(p.shadow, 256);
        open_list(p.rstack, 256);
        p.edit_list.shadow_saved = &shadow_saved;
        p.edit_list.rstack_saved = &rstack_saved;
        for (const char* t : {"one", "two", "three"}) insert(file(), 0, t);
        file().modified = 0;
    }
    // The history is dropped while the list is still open, and the bounds are put back because
    // they outlive the fixture. Resetting edit_list clears its pointers to shadow_saved and
    // rstack_saved, which are about to be destroyed.
    void TearDown() override {
        ProgramState& p = program();
        history_drop(p.edit_list);
        history_set_bounds(1000, 32u << 20);
        for (RecordList* l : {&p.edit_list, &p.shadow, &p.rstack}) list_close(*l);
        p.edit_list = RecordList{};
    }
    static RecordList& file() { return program().edit_list; }
    // One command of the editor.
    static void command(const std::function<void()>& change, StepRun run = {}) {
        history_begin(run);
        change();
        history_end();
    }

    RecordList shadow_saved, rstack_saved;
};

TEST_F(History, EachKindOfChangeComesBackAndGoesAgain) {
    // A case ends with its undo, so the next starts from one, two, three again. "several" passes
    // through two, three, then x, three, then x, y, three and ends at x, yy, three; its five
    // changes have to be undone in reverse order. In the shift case with an insert, the new fourth
    // record is the e pushed out of "three".
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"write", [] { write(file(), 2, "a longer line"); }},
        {"insert", [] { insert(file(), 1, "first"); }},
        {"delete", [] { remove(file(), 3); }},
        {"append past the end", [] { write(file(), 6, "sixth"); }},
        {"line end", [] { set_end(file(), 1, 2); }},
        {"shift on", [] { shift(file(), 1, 3, ShiftWay::insert, 'X'); }},
        {"shift back", [] { shift(file(), 2, 3, ShiftWay::remove, 'X'); }},
        {"shift and the record after",
         [] {
             const ListShift s = shift(file(), 1, 3, ShiftWay::insert, 'X');
             insert(file(), 0, std::string(1, static_cast<char>(s.out)));
         }},
        {"several",
         [] {
             remove(file(), 1);
             write(file(), 1, "x");
             insert(file(), 2, "y");
             set_end(file(), 2, 1);
             write(file(), 2, "yy");
         }},
        {"clear", [] { list_clear(file()); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        const auto before = lines(file());
        command(change);
        const auto after = lines(file());
        // A case that changed nothing would pass the checks below without testing anything.
        ASSERT_NE(before, after);
        file().status = kListNoRecord;  // what the last read left there
        ASSERT_TRUE(history_undo());
        EXPECT_EQ(lines(file()), before);
        EXPECT_EQ(file().modified, 0);
        file().status = kListNoRecord;
        ASSERT_TRUE(history_redo());
        EXPECT_EQ(lines(file()), after);
        EXPECT_EQ(file().modified, 1);
        ASSERT_TRUE(history_undo());
        // A second undo must find nothing, which shows that the whole command made one step and
        // not one for each change.
        EXPECT_FALSE(history_undo());
    }
}

// A command that changes the file, then closes it and opens another (whose
// anchor may well be the closed one's), leaves the new file no history.
TEST_F(History, AFileClosedDuringACommandTakesItsStepAlong) {
    // Returns a command that swaps the file while its step is open. With edit_first the step
    // already holds a change to the old file, and the new file is edited inside it as well;
    // neither may turn up as undoable.
    const auto reopen = [](bool edit_first) {
        return [edit_first] {
            if (edit_first) write(file(), 1, "edited");
            history_drop(file());
            list_close(file());
            open_list(file(), 256);
            insert(file(), 0, "other");
            if (edit_first) write(file(), 1, "other, edited");
        };
    };
    for (const bool edit_first : {true, false}) {
        SCOPED_TRACE(edit_first ? "edited first" : "closed at once");
        // Gives the old file a finished step too, which must go with it.
        command([] { write(file(), 2, "before"); });
        command(reopen(edit_first));
        const auto now = lines(file());
        EXPECT_EQ(history_size(file()).undoable, 0);
        EXPECT_FALSE(history_undo());
        EXPECT_EQ(lines(file()), now);
        // The new file records its own steps.
        command([] { write(file(), 1, "x"); });
        ASSERT_TRUE(history_undo());
        EXPECT_EQ(lines(file()), now);
        EXPECT_FALSE(history_undo());
    }
}

TEST_F(History, RunsOfOneKeyMakeOneStep) {
    // The number tells runs apart and the flag marks a command that ends its run. The commands
    // below make four steps, ending at ab_, ab_c, ab_cd and D2. An empty command of another run
    // breaks the current one, an empty one of the same run does not, so D1 and D2 merge.
    const StepRun typing{7, false}, blank{7, true}, drawing{8, false};
    const auto put = [](const char* t) { return [t] { write(file(), 1, t); }; };
    command(put("a"), typing);
    command(put("ab"), typing);
    command(put("ab_"), blank);  // the blank still belongs to the run, and ends it
    command(put("ab_c"), typing);
    command([] {}, drawing);  // a move: nothing changes, the run is over
    command(put("ab_cd"), typing);
    command(put("D1"), drawing);
    command([] {}, drawing);  // a refused step keeps the run
    command(put("D2"), drawing);
    EXPECT_EQ(history_size(file()).undoable, 4);
    const std::vector<std::string> back = {"ab_cd", "ab_c", "ab_", "one"};
    for (const std::string& want : back) {
        ASSERT_TRUE(history_undo());
        EXPECT_EQ(lines(file())[0].first, want);
    }
}

TEST_F(History, ModifiedFollowsTheSavedPosition) {
    command([] { write(file(), 1, "x"); });
    command([] { write(file(), 1, "y"); });
    // Marks the state after two steps as the saved one. Undoing one or both leaves it, so modified
    // is 1; redoing both arrives there again and gives 0.
    history_saved(file());
    EXPECT_EQ(file().modified, 1) << "a save leaves the word to the save's caller";
    history_undo();
    EXPECT_EQ(file().modified, 1);
    history_undo();
    EXPECT_EQ(file().modified, 1) << "the text as loaded is no longer the one on disk";
    history_redo();
    history_redo();
    EXPECT_EQ(file().modified, 0);
    history_undo();
    command([] { write(file(), 1, "z"); });  // the saved position is dropped with the redo
    EXPECT_FALSE(history_redo());
    // z took the place of y, the saved text. Undo now goes through x back to one, and no position
    // left in the history is the saved one.
    history_undo();
    history_undo();
    EXPECT_EQ(file().modified, 1);
    EXPECT_EQ(lines(file())[0].first, "one");
}

TEST_F(History, BoundsDropTheOldestSteps) {
    // Of five steps the last three stay, to c, d and e, so undo stops at b. The loaded text is out
    // of reach, hence complete is false and modified stays 1.
    history_set_bounds(3, 1u << 20);
    for (const char* t : {"a", "b", "c", "d", "e"}) command([t] { write(file(), 1, t); });
    HistorySize size = history_size(file());
    EXPECT_EQ(size.undoable, 3);
    EXPECT_FALSE(size.complete);
    while (history_undo()) {
    }
    EXPECT_EQ(lines(file())[0].first, "b");
    EXPECT_EQ(file().modified, 1);

    history_drop(file());
    history_set_bounds(1000, 600);  // a few steps of 256 bytes
    std::string wide;
    // Steps of 7 through the alphabet give a, h, o, v, c and so on, with no letter twice in a row.
    // The ten writes replace far more than 600 bytes of such text, so the oldest steps must go
    // while the newest stays.
    for (int i = 0; i < 200; ++i) wide += static_cast<char>('a' + i * 7 % 26);
    for (int i = 0; i < 10; ++i) command([&wide, i] { write(file(), 2, wide + char('0' + i)); });
    size = history_size(file());
    EXPECT_LE(size.bytes, 600u);
    EXPECT_GE(size.undoable, 1);
    EXPECT_LT(size.undoable, 10);
}

// A byte moved through a long file keeps a few bytes of history, not
// the records it passed through.
TEST_F(History, AShiftIsOneSmallChangeWhateverItPasses) {
    std::vector<std::pair<std::string, int>> before;
    // Written outside a step, so that building the long file leaves no history to count.
    for (int n = 4; n <= 2000; ++n) write(file(), n, "record " + std::to_string(n));
    before = lines(file());
    command([] { shift(file(), 1, 2000, ShiftWay::insert, '#'); });
    const auto after = lines(file());
    // The # goes in after the o and the e moves on. At the far end the 9 of "record 1999" enters
    // record 2000, whose last 0 falls out.
    EXPECT_EQ(after[0].first, "o#n");
    EXPECT_EQ(after[1999].first, "9record 200");
    EXPECT_LT(history_size(file()).bytes, 1000u);
    ASSERT_TRUE(history_undo());
    EXPECT_EQ(lines(file()), before);
    ASSERT_TRUE(history_redo());
    EXPECT_EQ(lines(file()), after);
}

TEST_F(History, RunningOutOfMemoryDropsHistoryNotTheEdit) {
    command([] { write(file(), 1, "kept"); });
    // Makes the next step fail to record its change. The text still changes, but the history goes
    // as a whole, including the earlier step for "kept", hence the refused undo.
    history_fail_next_allocation();
    command([] { write(file(), 2, "also kept"); });
    EXPECT_EQ(lines(file())[0].first, "kept");
    EXPECT_EQ(lines(file())[1].first, "also kept");
    EXPECT_EQ(file().modified, 1);
    EXPECT_FALSE(history_undo());
    EXPECT_FALSE(history_size(file()).complete);
    command([] { write(file(), 3, "later"); });
    EXPECT_TRUE(history_undo()) << "history starts again after";
    // Undoing "later" leads to a text that still differs from the loaded one in two lines.
    EXPECT_EQ(file().modified, 1);
}

TEST_F(History, TheRegionComesBackWithItsCompanions) {
    ProgramState& p = program();
    ViewState& v = file().view;
    v.mark_first_line = v.mark_last_line = 1;
    v.mark_first_col = v.mark_last_col = 2;
    insert(p.shadow, 0, "o e");
    v.cursor_line = 1;
    v.cursor_col = 2;
    // One step changes the text, both companions, the mark and the cursor, so undo and redo have
    // to carry them all together.
    command([&] {
        write(file(), 1, "ONE");
        write(p.shadow, 1, "moved");
        insert(p.rstack, 0, "squeeze");
        v.mark_last_col = 3;
        v.cursor_col = 9;
    });
    // Commands that change the region alone are no step, and undo puts the
    // region back as the step found it.
    command([&] {
        v.mark_first_line = 0;
        list_clear(p.shadow);
        list_clear(p.rstack);
    });
    ASSERT_TRUE(history_undo());
    EXPECT_EQ(v.mark_first_line, 1);
    EXPECT_EQ(v.mark_last_col, 2);
    EXPECT_EQ(v.cursor_col, 2);
    EXPECT_EQ(lines(p.shadow), (std::vector<std::pair<std::string, int>>{{"o e", 0}}));
    EXPECT_EQ(p.rstack.count, 0);
    // Redo brings back the values from the end of the step, although the companions were emptied
    // in between.
    ASSERT_TRUE(history_redo());
    EXPECT_EQ(v.mark_last_col, 3);
    EXPECT_EQ(v.cursor_col, 9);
    EXPECT_EQ(lines(p.shadow)[0].first, "moved");
    EXPECT_EQ(lines(p.rstack)[0].first, "squeeze");
}

// The text is back to what was loaded, yet modified stays 1; a full undo would set it to 0 and
// move the cursor back as well.
TEST_F(History, LinesAloneLeaveViewAndModifiedAsTheyAre) {
    command([] { write(file(), 1, "x"); });
    ViewState& v = file().view;
    v.cursor_col = 40;
    ASSERT_TRUE(history_undo_lines(file()));
    EXPECT_EQ(lines(file())[0].first, "one");
    EXPECT_EQ(file().modified, 1);
    EXPECT_EQ(v.cursor_col, 40);
    ASSERT_TRUE(history_redo_lines(file()));
    EXPECT_EQ(lines(file())[0].first, "x");
}

}  // namespace
}  // namespace qel
