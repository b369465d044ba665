// The single entry of the screen service: a function code and three 16-bit
// in/out arguments; where a code takes text or a colour, the argument is a
// field. Rows and columns are 1-based.
#pragma once

#include <array>
#include <cstdint>

#include "fullscreen/fields.h"
#include "fullscreen/screen_state.h"

namespace fs {

// One argument: a word passed by reference, a value (its output is
// dropped), or a field.
class Arg {
  public:
    Arg(std::int16_t& word) : word_(&word) {}
    Arg(int value) : value_(static_cast<std::int16_t>(value)), word_(&value_) {}
    // An int variable would take no answer back, silently: pass a
    // std::int16_t for an answer, or in(x) for a value alone.
    Arg(int&) = delete;
    Arg(long&) = delete;
    Arg(Buf field) : word_(&value_), field_(field) {}
    template <std::size_t N>
    Arg(std::array<Byte, N>& field) : Arg(Buf(field)) {}
    Arg(const Arg& other)
        : value_(other.value_),
          word_(other.word_ == &other.value_ ? &value_ : other.word_),
          field_(other.field_) {}
    Arg& operator=(const Arg&) = delete;

    std::int16_t get() const { return *word_; }
    void set(int v) { *word_ = static_cast<std::int16_t>(v); }
    Buf field() const { return field_; }

  private:
    std::int16_t value_ = 0;
    std::int16_t* word_;
    Buf field_;
};

// An argument passed as a value alone, whatever variable holds it.
constexpr int in(int value) {
    return value;
}

std::int16_t screen_call(int code, Arg a = 0, Arg b = 0, Arg c = 0);

// Chooses which program's version of the service and profile reader runs;
// set once before the start (code 9).
void screen_variant(Variant variant);

}  // namespace fs
