// JORKEY: for every key, the key word, the kind and the key code as the
// library's key input delivers them. Esc twice in a row ends it.
#pragma once

namespace jorkey {

int run();

}  // namespace jorkey
