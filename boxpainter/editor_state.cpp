/*
 * Keeps the process's single program state and editor state, each built on first call, and turns
 * the editor's colour pairs into screen colours.
 */
#include "boxpainter/editor_state.h"

#include <ostream>

#include "fullscreen/screen_service.h"

namespace qel {

ProgramState& program() {
    static ProgramState p;
    return p;
}

EditorState& editor() {
    static EditorState e;
    return e;
}

void use_pair(int n) {
    // Out-of-range numbers take the nearest pair: 0 gives index 0, 9 gives index 4.
    const ColourPair& pair = editor().pairs[static_cast<std::size_t>(std::clamp(n, 1, 5) - 1)];
    fullscreen::set_colour(pair.background, pair.foreground);
}

std::ostream& operator<<(std::ostream& out, FindMode mode) {
    switch (mode) {
        case FindMode::none:
            return out << "none";
        case FindMode::finding:
            return out << "finding";
        case FindMode::changing:
            return out << "changing";
        case FindMode::after_take_back:
            return out << "after_take_back";
    }
    // Reached only by a value without an enumerator: 7 prints "find mode 7".
    return out << "find mode " << static_cast<int>(mode);
}

}  // namespace qel
