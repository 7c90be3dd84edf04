// Grinzap's board: six cells in two rows of three, each marked with its key digit, and the smiley.
#pragma once

#include "canvas.h"

namespace grinzap_pictures {

constexpr int kCells = 6;

// The board with the smiley in `cell` (1 to 6); cell 0 gives the empty board.
Canvas DrawBoard(int cell);

}  // namespace grinzap_pictures
