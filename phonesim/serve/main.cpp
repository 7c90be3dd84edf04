// phonesim-serve: `phonesim serve`, the phone in a browser, which phonesim starts in its place
// once it has read the command line.
#include "phonesim/command_line.h"

int main(int argc, char** argv) {
  CLI::App app{"phonesim serve: the phone in a browser"};
  app.require_subcommand(1);
  phonesim::serve::ServeOptions serve;
  phonesim::serve::addServeCommand(app, serve);
  if (auto status = phonesim::parseCommandLine(app, argc, argv)) return *status;
  return phonesim::runCommand([&] { return phonesim::serve::runServe(serve); });
}
