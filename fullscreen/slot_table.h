// The table of open files behind a file service: a fixed number of slots,
// each numbered by its place, and a free list. The number a service hands
// out is the slot's place; a slot is open while its handle is 0 or more.
#pragma once

#include <array>

namespace fullscreen {

// Slot is the service's own per-file state; it needs an int `handle`,
// -1 while the slot is free.
template <typename Slot, int kSlots>
class SlotTable {
  public:
    SlotTable() {
        for (int i = 0; i < kSlots; ++i) next_free_[i] = i + 1 < kSlots ? i + 1 : -1;
    }

    // The number of a free slot, taken off the free list; -1 when every
    // slot is in use.
    int take_slot() {
        const int i = first_free_;
        if (i >= 0) first_free_ = next_free_[i];
        return i;
    }

    // Frees slot `i`: its handle becomes -1 and it is the next one taken.
    void give_back(int i) {
        slots_[i].handle = -1;
        next_free_[i] = first_free_;
        first_free_ = i;
    }

    // The open slot numbered `number`, or null. A free slot counts as a bad
    // number too, so a stale number never reaches a handle that belongs to
    // someone else.
    Slot* slot_of(int number) {
        if (number < 0 || number >= kSlots) return nullptr;
        Slot& s = slots_[number];
        return s.handle >= 0 ? &s : nullptr;
    }

    Slot& operator[](int i) { return slots_[i]; }

  private:
    // Not value-initialised: in static storage the slots' buffers stay
    // the zero pages that no read has touched.
    std::array<Slot, kSlots> slots_;
    std::array<int, kSlots> next_free_;
    int first_free_ = 0;
};

}  // namespace fullscreen
