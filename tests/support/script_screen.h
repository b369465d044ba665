#pragma once

#include <memory>
#include <utility>

#include "fullscreen/screen_service.h"
#include "fullscreen/screen_state.h"
#include "platform/host.h"
#include "platform/host/script_backend.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/video.h"

namespace qel_test {

// A fresh adapter, keyboard, mouse and screen state, with a new script back
// end installed. The host owns the back end; the pointer stays valid until
// the fixture installs another one.
inline platform::host::ScriptBackend* reset_with_script() {
    platform::video::reset();
    platform::keyboard::reset();
    platform::mouse::reset();
    fullscreen::screen_state() = fullscreen::ScreenState{};
    auto backend = std::make_unique<platform::host::ScriptBackend>();
    platform::host::ScriptBackend* script = backend.get();
    platform::host::set_backend(std::move(backend));
    return script;
}

// The same with the default palette loaded and the screen started without a
// profile.
inline platform::host::ScriptBackend* start_script_screen() {
    platform::host::ScriptBackend* script = reset_with_script();
    fullscreen::screen_state().palette = fullscreen::default_palette();
    fullscreen::start_screen_without_profile();
    return script;
}

}  // namespace qel_test
