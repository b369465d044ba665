// Key and mouse input: the key wait and poll behind screen codes 7 and 21,
// the remap table that the profile fills, the translation of BIOS key words
// into (kind, key), the lone-Ctrl watch, the pause key, the mouse functions
// of code 31 with the click machine, and three small keyboard routines.
#pragma once

#include <cstdint>

#include "fullscreen/screen_service.h"
#include "platform/keyboard.h"

namespace fullscreen {

// Kinds.
inline constexpr std::int16_t kKindChar = 0;
inline constexpr std::int16_t kKindSpecial = 1;
inline constexpr std::int16_t kKindCtrl = 2;

// Codes 7 (poll false) and 21 (poll true). Returns the key word after
// remapping, 0 for a mouse event.
std::int16_t key_wait(bool poll, Arg kind, Arg key, Arg c);
// Code 31.
std::int16_t mouse_call(Arg function, Arg b, Arg c);
// Starts the mouse when the profile asked for it (end of code 9).
void mouse_start_if_wanted();

// The software cursor of cursor type 3, drawn by the key wait. Showing
// draws it at the text cursor, again when the cursor has moved or its cell
// was written over since; writing back marks it not shown and puts the
// saved character back in `attr`, unless its cell no longer shows it.
void soft_cursor_show();
void soft_cursor_write_back(Byte attr);

void remap_clear();
// False when the table is full.
bool remap_add(std::uint16_t from, std::uint16_t to);
std::uint16_t remap_lookup(std::uint16_t word);

struct KeyResult {
    std::int16_t kind;
    std::int16_t key;
};
// The translation of one key word; `cancel_ctrl_watch` is set when the key
// cancels a lone-Ctrl watch.
KeyResult key_translate(std::uint16_t word, platform::keyboard::ShiftState state,
                        bool& cancel_ctrl_watch);

void key_flush();
struct RawKey {
    bool found = false;
    int scan = 0;
    int character = 0;
};
RawKey key_raw(int wait);
int key_stuff(int scan, int character);

}  // namespace fullscreen
