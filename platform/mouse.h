// The mouse driver: two buttons, press and release counters with the
// position of the last one, the pointer in virtual pixels (8 per text cell,
// 640x200 on the 80x25 screen). The host back end feeds it from the
// terminal's mouse reports while the driver is enabled.
#pragma once

#include <cstdint>

namespace platform::mouse {

inline constexpr int kLeft = 0;
inline constexpr int kRight = 1;

void reset();
// Whether a driver is present (QEL_MOUSE=none makes it absent).
bool installed();

// Function 0: resets the driver; returns the button count (0 without one).
int driver_reset();
void enable();   // function 20h: reports reach the driver
void disable();  // function 1Fh
bool enabled();

void set_range(int min_x, int max_x, int min_y, int max_y);
void set_pointer(int x, int y);  // pixels; the terminal's own pointer does not move
int pointer_x();
int pointer_y();
void hide_pointer();

struct ButtonNews {
    int count = 0;  // presses (or releases) since the last ask
    int x = 0, y = 0;
};
// Functions 5 and 6: the counters are cleared by asking.
ButtonNews presses(int button);
ButtonNews releases(int button);
// Function 3: bit 0 left, bit 1 right.
int buttons_down();

// Host side, in text cells (0-based).
void host_press(int button, int row, int col);
void host_release(int button, int row, int col);
void host_move(int row, int col);

}  // namespace platform::mouse
