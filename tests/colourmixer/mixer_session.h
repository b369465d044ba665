// Scripted QELMIX sessions: a temporary current folder for RGB.TXT, the
// script back end, and what each snapshot saw of the palette and the clock.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "colourmixer/colour_mixer.h"
#include "fullscreen/screen_state.h"
#include "platform/clock.h"
#include "platform/disk.h"
#include "platform/host/script_backend.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/video.h"

namespace mixer_test {

namespace fs = std::filesystem;
using platform::host::ScriptBackend;
using platform::video::Rgb;
using Screen = ScriptBackend::Screen;

// BIOS key words.
constexpr std::uint16_t kLeft = 0x4BE0, kRight = 0x4DE0, kUp = 0x48E0, kDown = 0x50E0;
// The high byte is the scan code and the low byte the character, so Enter is 1C with 0D. The grey
// cursor keys carry E0 as their character, the function keys 0.
constexpr std::uint16_t kPgUp = 0x49E0, kPgDn = 0x51E0, kEsc = 0x011B, kEnter = 0x1C0D;
constexpr std::uint16_t kF1 = 0x3B00, kF3 = 0x3D00, kF4 = 0x3E00, kF5 = 0x3F00, kF6 = 0x4000,
                        kF7 = 0x4100, kF8 = 0x4200;

// Remembers the DAC and the clock whenever a snapshot is taken, and lets
// steps join the script once the virtual clock reaches a time.
class MixerBackend : public ScriptBackend {
  public:
    struct Seen {
        std::array<Rgb, 16> dac;
        std::uint64_t ms;
        bool cursor_hidden;
    };
    // Entry i belongs to snapshot i, which holds as long as one pump takes at most one snapshot.
    std::vector<Seen> seen;
    bool fixed_palette = false;  // what palette_fixed() answers
    int fixed_palette_asked = 0;

    bool palette_fixed() override {
        ++fixed_palette_asked;
        return fixed_palette;
    }

    // Steps that fall due in the same pump run in the order they were added. They must not call
    // at() themselves, since pump() is walking timed_ at that moment and a push_back could
    // invalidate its iterator.
    void at(std::uint64_t ms, std::function<void(MixerBackend&)> steps) {
        timed_.push_back({ms, std::move(steps)});
    }

    // Runs the due steps before the base class pumps, so that keys they queue are already in the
    // script for this very call. The palette and clock are recorded afterwards, when the snapshot
    // count shows that one was taken.
    bool pump(int timeout_ms) override {
        for (auto it = timed_.begin(); it != timed_.end();) {
            if (platform::clock::millis() < it->ms) {
                ++it;
                continue;
            }
            it->steps(*this);
            // Erasing makes each step run once; the returned iterator already points to the next
            // one, so the loop does not advance it.
            it = timed_.erase(it);
        }
        const std::size_t before = snapshots().size();
        const bool got = ScriptBackend::pump(timeout_ms);
        if (snapshots().size() > before) {
            Seen s{{}, platform::clock::millis(), platform::video::cursor_shape().hidden()};
            for (int i = 0; i < 16; ++i) s.dac[i] = platform::video::dac(i);
            seen.push_back(s);
        }
        return got;
    }

  private:
    struct Timed {
        std::uint64_t ms;
        std::function<void(MixerBackend&)> steps;
    };
    std::vector<Timed> timed_;
};

// Gives each test its own folder, fresh global platform state and an empty script. A test queues
// its input, calls run() once the script is complete, and then reads the results through screen()
// and seen().
class MixerSession : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name into its argument, so this has to be a writable array.
        char tmpl[] = "/tmp/qelmix-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        old_cwd_ = fs::current_path();
        fs::current_path(root_);
        platform::disk::reset();
        platform::video::reset();
        platform::keyboard::reset();
        platform::mouse::reset();
        fullscreen::screen_state() = fullscreen::ScreenState{};
        auto backend = std::make_unique<MixerBackend>();
        // Ownership passes to the host layer below; this plain pointer serves the test for
        // queueing and must not be used once TearDown has dropped the back end.
        script = backend.get();
        // Once the script is used up, Esc ends each page and then the program.
        script->on_exhausted([this] {
            // Eight are supplied; the ninth request ends the whole process, because a program that
            // ignores Esc would otherwise never return from run().
            if (++supplied_escapes > 8) {
                std::fputs("QELMIX does not end on Esc\n", stderr);
                std::_Exit(3);
            }
            script->key(kEsc);
        });
        platform::host::set_backend(std::move(backend));
    }
    void TearDown() override {
        platform::host::set_backend(nullptr);
        // Leave the temporary folder before it is deleted.
        fs::current_path(old_cwd_);
        platform::disk::reset();
        fs::remove_all(root_);
    }

    void keys(std::initializer_list<std::uint16_t> words) {
        for (std::uint16_t w : words) script->key(w);
    }
    void repeat(std::uint16_t word, int times) {
        for (int i = 0; i < times; ++i) script->key(word);
    }
    void shot() { script->snapshot(); }

    int run(std::vector<const char*> args = {}) {
        // The program name takes index 0, as in argv, so the caller's words start at index 1.
        args.insert(args.begin(), "qelmix");
        platform::disk::set_arguments(static_cast<int>(args.size()), args.data());
        return qelmix::run();
    }

    void write_list(const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before run() starts.
        std::ofstream(root_ / "RGB.TXT", std::ios::binary) << bytes;
    }

    const Screen& screen(std::size_t i) const { return script->snapshots().at(i); }
    const MixerBackend::Seen& seen(std::size_t i) const { return script->seen.at(i); }

    // The mixed colour's six digits at row 9, column 3.
    static std::string hex(const Screen& s) { return s.rows[8].substr(2, 6); }
    // The digits of colour table position 0 to 7.
    static std::string table_hex(const Screen& s, int position) {
        // Rows and columns count from 0 here: position 0 is in screen row 13, its digits start in
        // column 36.
        return s.rows[12 + position].substr(35, 6);
    }
    static std::string table_name(const Screen& s, int position) {
        std::string name = s.rows[12 + position].substr(14, 20);
        // For an all-blank name the search gives npos, and npos + 1 is 0, so the whole text is
        // erased and the result is empty.
        name.erase(name.find_last_not_of(' ') + 1);
        return name;
    }
    // Takes the row as counted on the screen, from 1, while the rows array counts from 0.
    static bool marked(const Screen& s, int row) {
        return s.rows[row - 1].substr(74, 2) == "\x1B\x04";
    }
    // The rows from `first` to `last` that carry the marker.
    static std::vector<int> marked_rows(const Screen& s, int first, int last) {
        std::vector<int> rows;
        for (int r = first; r <= last; ++r) {
            if (marked(s, r)) rows.push_back(r);
        }
        return rows;
    }
    // The value that the yellow block on a scale marks, -1 when none does.
    static int scale_value(const Screen& s, int component) {
        // Component 0 is blue, on the fourth row; value v sits at index 10 + v, so 16 is at index
        // 26. Both colour and character must match.
        const std::string& attrs = s.attrs[3 + component];
        for (int v = 0; v < 64; ++v) {
            if (attrs[10 + v] == 0x0E && s.rows[3 + component][10 + v] == '\xDB') return v;
        }
        return -1;
    }
    static Rgb rgb(int red, int green, int blue) {
        return {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                static_cast<std::uint8_t>(blue)};
    }

    fs::path root_, old_cwd_;
    MixerBackend* script = nullptr;
    // Tests read this to tell whether the program used up their own Esc keys or needed more.
    int supplied_escapes = 0;
};

}  // namespace mixer_test
