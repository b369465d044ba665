// The three words through which callers and the file and DOS services talk.
#pragma once

#include <cstdint>

namespace fullscreen {

struct IoRecord {
    std::int16_t status = 0;
    std::int16_t file = -1;
    std::int16_t length = 0;
};

}  // namespace fullscreen
