#include "boxpainter/editor_state.h"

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
    const ColourPair& pair = editor().pairs[static_cast<std::size_t>(std::clamp(n, 1, 5) - 1)];
    fs::set_colour(pair.background, pair.foreground);
}

}  // namespace qel
