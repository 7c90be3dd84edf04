// phonesim-serve: `phonesim serve`, the phone in a browser, which phonesim starts in its place
// once it has read the command line.
#include <iostream>

#include "phonesim/serve_command.h"

int main(int argc, char** argv) {
  CLI::App app{"phonesim serve: the phone in a browser"};
  app.require_subcommand(1);
  phonesim::serve::ServeOptions serve;
  phonesim::serve::addServeCommand(app, serve);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  try {
    return phonesim::serve::runServe(serve);
  } catch (const std::exception& e) {  // one line, never an abort
    std::cerr << "phonesim: " << e.what() << "\n";
  }
  return 2;
}
