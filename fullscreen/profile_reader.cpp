#include "fullscreen/profile_reader.h"

#include <algorithm>

namespace fs {
namespace {

struct ProfileName {
    std::array<Byte, kProfileNameSize> text;
    int length = 0;
    ProfileName() { text.fill(' '); }
};

ProfileName& stored_name() {
    static ProfileName name;
    return name;
}

void set_name(const ProfileCall& call) {
    ProfileName& name = stored_name();
    name.length = std::clamp<int>(call.length, 0, kProfileNameSize);
    field_move_padded(name.text, 0, kProfileNameSize, call.name, 0,
                      static_cast<std::int16_t>(name.length), ' ');
}

}  // namespace

int profile_call(ProfileCall& call) {
    switch (call.function) {
        case 0:
            set_name(call);
            return 0;
        case 1:
            // NOT YET BUILT: reading the profile comes with the screen service.
            return 0;
        default:
            return call.function - 2;
    }
}

std::string_view profile_name() {
    const ProfileName& name = stored_name();
    return {reinterpret_cast<const char*>(name.text.data()), static_cast<std::size_t>(name.length)};
}

}  // namespace fs
