/*
 * Keeps one driver state that host reports change and the program's calls read. Reports arrive in
 * text cells, become pixels held within the set range, and are dropped while the driver is
 * disabled. A reset replaces the whole state, so the driver has to be enabled again and its range
 * set anew.
 */
#include "platform/mouse.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace platform::mouse {
namespace {

constexpr int kCell = 8;

struct Counter {
    int count = 0;
    int x = 0, y = 0;
};

struct Driver {
    bool enabled = false;
    int x = 0, y = 0;
    int min_x = 0, max_x = 639, min_y = 0, max_y = 199;
    int down = 0;  // bit 0 left, bit 1 right
    std::array<Counter, 2> presses{}, releases{};
};

Driver& driver() {
    static Driver d;
    return d;
}

void place(int row, int col) {
    Driver& d = driver();
    // Column 10 becomes x 80, the cell's left edge; with max_x at 50 it would stay at 50.
    d.x = std::clamp(col * kCell, d.min_x, d.max_x);
    d.y = std::clamp(row * kCell, d.min_y, d.max_y);
}

}  // namespace

void reset() {
    driver() = Driver{};
}

bool installed() {
    const char* setting = std::getenv("QEL_MOUSE");
    return setting == nullptr || std::strcmp(setting, "none") != 0;
}

int driver_reset() {
    if (!installed()) return 0;
    driver() = Driver{};
    return 2;
}

void enable() {
    driver().enabled = true;
}
void disable() {
    driver().enabled = false;
}
bool enabled() {
    return driver().enabled;
}

void set_range(int min_x, int max_x, int min_y, int max_y) {
    Driver& d = driver();
    // Limits given in the wrong order are swapped, because std::clamp needs the lower one first.
    d.min_x = std::min(min_x, max_x);
    d.max_x = std::max(min_x, max_x);
    d.min_y = std::min(min_y, max_y);
    d.max_y = std::max(min_y, max_y);
    // Brings the present pointer inside the new range at once.
    set_pointer(d.x, d.y);
}

void set_pointer(int x, int y) {
    Driver& d = driver();
    d.x = std::clamp(x, d.min_x, d.max_x);
    d.y = std::clamp(y, d.min_y, d.max_y);
}

int pointer_x() {
    return driver().x;
}
int pointer_y() {
    return driver().y;
}
void hide_pointer() {}

ButtonNews presses(int button) {
    if (button < 0 || button > 1) return {};
    Counter& c = driver().presses[button];
    ButtonNews news{c.count, c.x, c.y};
    // Only the count is cleared; a second ask without a new press gives 0 with the last press's
    // position.
    c.count = 0;
    return news;
}

ButtonNews releases(int button) {
    if (button < 0 || button > 1) return {};
    Counter& c = driver().releases[button];
    ButtonNews news{c.count, c.x, c.y};
    c.count = 0;
    return news;
}

int buttons_down() {
    return driver().down;
}

void host_press(int button, int row, int col) {
    if (!driver().enabled || button < 0 || button > 1) return;
    place(row, col);
    Counter& c = driver().presses[button];
    ++c.count;
    // Read back after place(), so the counter records the position as clamped.
    c.x = driver().x;
    c.y = driver().y;
    driver().down |= 1 << button;
}

void host_release(int button, int row, int col) {
    if (!driver().enabled || button < 0 || button > 1) return;
    place(row, col);
    Counter& c = driver().releases[button];
    ++c.count;
    c.x = driver().x;
    c.y = driver().y;
    driver().down &= ~(1 << button);
}

void host_move(int row, int col) {
    if (driver().enabled) place(row, col);
}

}  // namespace platform::mouse
