// The profile reader's entry. Function 0 names the profile to read, function
// 1 reads it into the screen service's settings.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "fullscreen/fields.h"

namespace fs {

inline constexpr int kProfileNameSize = 80;

struct ProfileCall {
    std::int16_t function = 0;
    std::int16_t length = 0;  // function 0: the name's length
    std::array<Byte, kProfileNameSize> name{};
};

int profile_call(ProfileCall& call);

// The name set by function 0, blank-padded; empty until a program sets it.
std::string_view profile_name();

}  // namespace fs
