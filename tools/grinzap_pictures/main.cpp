// Writes Grinzap's seven board pictures: cell0.png (the empty board) to cell6.png.
#include <cstdio>
#include <string>

#include "board.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: grinzap_pictures DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  for (int cell = 0; cell <= grinzap_pictures::kCells; cell++) {
    const std::string path = dir + "/cell" + std::to_string(cell) + ".png";
    // The first failure ends the run with status 1, and pictures already written stay in the
    // directory. Status 2 is kept for a wrong argument count.
    if (!grinzap_pictures::DrawBoard(cell).WritePng(path)) {
      std::fprintf(stderr, "grinzap_pictures: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
