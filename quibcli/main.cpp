// quibconvert: converts image files into text-mode art files without the GUI.

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "quibcli/batch_run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return quib::run_quibconvert(args, {std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1});
}
