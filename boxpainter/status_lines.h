// The title line (row 1) and the key-help line (row 25): the file name, the
// position field, the paste, delete, edit and insert indicators, and the
// keys of the current mode with the drawing mode highlighted.
#pragma once

namespace qel {

// Builds the three key-help texts; once, at start.
void build_key_help();

void show_title();
void show_position(int line, int col);
// 0: redraw; 1: the paste buffer changed; 2: the delete stack changed.
void show_indicator(int changed);
void show_edit();
void toggle_insert();
void clear_edit();
void show_keys();
void clear_keys();
// The screen's last row, where the key help stands.
int key_help_row();

}  // namespace qel
