// The fuzz input as a file: written into a folder of its own, which is the
// current folder and the disk layer's current directory.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/disk.h"

inline char fuzz_dir[] = "/dev/shm/qel-fuzz-XXXXXX";

// The folder goes when the fuzzer ends. It lies in memory where the host
// has a memory file system, so that the syncs of a save cost nothing.
inline void fuzz_enter_folder() {
    if (access("/dev/shm", W_OK) != 0) std::memcpy(fuzz_dir, "/tmp/qel-fuzz-XXXXXX", 21);
    if (mkdtemp(fuzz_dir) == nullptr || chdir(fuzz_dir) != 0) abort();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(fuzz_dir, ec);
    });
    platform::disk::reset();
}

inline void fuzz_write_file(const char* name, const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(name, "wb");
    if (f == nullptr) abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) abort();
    std::fclose(f);
}
