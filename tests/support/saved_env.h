// An environment variable as it was, to be put back after a test.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace qel_test {

inline std::optional<std::string> saved_env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

inline void restore_env(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

}  // namespace qel_test
