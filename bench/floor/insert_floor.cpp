// The least work a program can do for the bench's binary insert: one byte
// put in front of DATA.BIN in the current folder, and the file saved. No
// screen and no terminal, so bench/compare can tell how much of a full
// run is the save itself and how much the program around it.
//
//   insert_floor start    starts and ends, nothing more
//   insert_floor over     one buffer, written over the file (no sync)
//   insert_floor safe     one buffer, saved beside the file with a backup,
//                         the file and its folder synced
//   insert_floor records  as safe, the bytes held in records of 80 bytes,
//                         each in a cell of 112 as the line store keeps them
//   insert_floor mapped   as safe, the bytes never copied: written from a
//                         mapping of the file itself
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kRecord = 80;
constexpr std::size_t kCell = 112;
constexpr std::size_t kCellData = 27;  // where a record's bytes start in its cell
constexpr std::size_t kChunk = std::size_t{1} << 18;

bool fail(const char* what) {
    std::perror(what);
    return false;
}

bool read_all(int fd, unsigned char* to, std::size_t n) {
    while (n > 0) {
        const ssize_t got = read(fd, to, n);
        if (got <= 0) return fail("read");
        to += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool write_all(int fd, const unsigned char* from, std::size_t n) {
    while (n > 0) {
        const ssize_t put = write(fd, from, n);
        if (put <= 0) return fail("write");
        from += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// Writes a piece of the new file and starts it to the disk, as QEL's save
// does with each chunk.
bool put(int out, const unsigned char* bytes, std::size_t n, std::size_t& at) {
    if (!write_all(out, bytes, n)) return false;
    sync_file_range(out, static_cast<off_t>(at), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
    at += n;
    return true;
}

// The new content goes beside the file, written by `write_new` through
// put(); then it is synced, the old file becomes the backup, the new one
// takes the name and the folder is synced.
template <typename Write>
bool save_safely(Write write_new) {
    const int out = open("qel$0000.new", O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (out < 0) return fail("create");
    if (!write_new(out)) return false;
    if (fchmod(out, 0644) != 0 || fsync(out) != 0) return fail("sync");
    close(out);
    unlink("DATA.BAK");
    if (link("DATA.BIN", "qel$0000.old") != 0 || rename("qel$0000.old", "DATA.BAK") != 0 ||
        rename("qel$0000.new", "DATA.BIN") != 0)
        return fail("rename");
    const int folder = open(".", O_RDONLY | O_DIRECTORY);
    if (folder < 0 || fsync(folder) != 0) return fail("folder sync");
    close(folder);
    return true;
}

// Bytes that lie in one piece of memory go out a chunk at a time.
bool put_all(int out, const unsigned char* bytes, std::size_t n, std::size_t& at) {
    for (std::size_t done = 0; done < n;) {
        const std::size_t k = std::min(kChunk, n - done);
        if (!put(out, bytes + done, k, at)) return false;
        done += k;
    }
    return true;
}

bool one_buffer(int fd, std::size_t size, bool safe) {
    // Left unset, as malloc leaves it: the read fills it.
    const std::unique_ptr<unsigned char[]> bytes(new unsigned char[size + 1]);
    bytes[0] = 'x';
    if (!read_all(fd, bytes.get() + 1, size)) return false;
    close(fd);
    if (safe) {
        return save_safely([&](int out) {
            std::size_t at = 0;
            return put_all(out, bytes.get(), size + 1, at);
        });
    }
    const int out = open("DATA.BIN", O_WRONLY | O_TRUNC);
    if (out < 0) return fail("open for writing");
    const bool ok = write_all(out, bytes.get(), size + 1);
    close(out);
    return ok;
}

bool in_records(int fd, std::size_t size) {
    const std::size_t records = (size + kRecord - 1) / kRecord;
    void* pages = mmap(nullptr, records * kCell, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (pages == MAP_FAILED) return fail("mmap");
    auto* cells = static_cast<unsigned char*>(pages);
    const auto length = [&](std::size_t r) { return std::min(kRecord, size - r * kRecord); };
    // Whole records a read, about 32 KB.
    std::vector<unsigned char> piece(kRecord * 409);
    for (std::size_t r = 0; r < records;) {
        const std::size_t n = std::min(piece.size(), size - r * kRecord);
        if (!read_all(fd, piece.data(), n)) return false;
        for (std::size_t at = 0; at < n; at += kRecord, ++r)
            std::memcpy(cells + r * kCell + kCellData, piece.data() + at,
                        std::min(kRecord, n - at));
    }
    close(fd);
    // The byte goes in through every record; the last one's last byte
    // comes out and is added at the end.
    unsigned char carry = 'x';
    for (std::size_t r = 0; r < records; ++r) {
        unsigned char* b = cells + r * kCell + kCellData;
        const std::size_t len = length(r);
        const unsigned char out = b[len - 1];
        std::memmove(b + 1, b, len - 1);
        b[0] = carry;
        carry = out;
    }
    // Whole records are gathered into chunks, as QEL's save does.
    return save_safely([&](int out) {
        const std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunk]);
        std::size_t at = 0;
        std::size_t used = 0;
        for (std::size_t r = 0; r < records; ++r) {
            if (used + kRecord > kChunk) {
                if (!put(out, chunk.get(), used, at)) return false;
                used = 0;
            }
            std::memcpy(chunk.get() + used, cells + r * kCell + kCellData, length(r));
            used += length(r);
        }
        chunk[used++] = carry;
        return put(out, chunk.get(), used, at);
    });
}

bool mapped(int fd, std::size_t size) {
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) return fail("mmap");
    close(fd);
    return save_safely([&](int out) {
        const unsigned char in = 'x';
        std::size_t at = 0;
        return put(out, &in, 1, at) &&
               put_all(out, static_cast<const unsigned char*>(map), size, at);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "start") return 0;
    if (mode != "over" && mode != "safe" && mode != "records" && mode != "mapped") {
        std::fprintf(stderr, "usage: insert_floor start|over|safe|records|mapped\n");
        return 2;
    }
    const int fd = open("DATA.BIN", O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        std::perror("DATA.BIN");
        return 1;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    bool ok = false;
    if (mode == "records") {
        ok = size > 0 && in_records(fd, size);
    } else if (mode == "mapped") {
        ok = size > 0 && mapped(fd, size);
    } else {
        ok = one_buffer(fd, size, mode == "safe");
    }
    return ok ? 0 : 1;
}
