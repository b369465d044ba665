// Drawings leaving QEL for documents: `qel --export FORM FILE [-o OUT]`,
// which never opens a screen, and Save as to a name ending in ".SVG".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "boxpainter/record_list.h"

namespace qel {

// True when the command line asks for an export (its first word is --export).
bool is_export_command(int argc, const char* const* argv);

// Runs `--export FORM FILE [-o OUT]` (`args` are the words after --export):
// reads FILE as QEL loads it and writes the drawing in FORM (svg or utf8) to
// standard output, or to OUT by a safe save. Returns 0, or 2 with the one
// line that names the fault in `fault`.
int export_command(std::span<const std::string_view> args, std::string& fault);

// The program's entry for an export: the command's status, the fault on
// standard error.
int run_export(int argc, const char* const* argv);

// True for a name that Save as writes as an SVG picture.
bool is_svg_name(std::string_view name);

// Writes the lines of `list` as an SVG picture into the file of the DOS
// name `dos_path` through a temporary file beside it, which then takes the
// name; the list is left as it is. Returns a save result of
// boxpainter/file_io.h.
std::int16_t save_svg(RecordList& list, const std::string& dos_path);

}  // namespace qel
