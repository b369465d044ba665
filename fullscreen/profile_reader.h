// The profile reader's entry. Function 0 names the profile to read, function
// 1 reads it into the screen service's settings.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "fullscreen/fields.h"

namespace fullscreen {

inline constexpr int kProfileNameSize = 80;

struct ProfileCall {
    std::int16_t function = 0;
    std::int16_t length = 0;  // function 0: the name's length
    std::array<Byte, kProfileNameSize> name{};
};

int profile_call(ProfileCall& call);

// The name set by function 0, blank-padded; empty until a program sets it.
std::string_view profile_name();

// Where QEL and QELATR find their own profile when none is named: "QEL.FSP"
// in the current directory, else in the program's folder. Writes the name
// that opens for reading into `name` and returns its length, 0 when neither
// opens.
int find_own_profile(Buf name);

}  // namespace fullscreen
