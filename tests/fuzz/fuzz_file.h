// The fuzz input as a file: written into a folder of its own, which is the
// current folder and the disk layer's current directory.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/disk.h"

inline void fuzz_enter_folder() {
    static char dir[] = "/tmp/qel-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) abort();
    platform::disk::reset();
}

inline void fuzz_write_file(const char* name, const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(name, "wb");
    if (f == nullptr) abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) abort();
    std::fclose(f);
}
