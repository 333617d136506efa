// lumen_embed assets <dist> <icon.png> <out.cpp>
// lumen_embed context <app.json> <out.cpp>
#include <iostream>
#include <string_view>

#include "embed_assets.h"

int main(int argc, char** argv) {
  // When no mode is given, argv[1] is never read, and the empty mode falls through to the usage
  // message.
  const std::string_view mode = argc > 1 ? argv[1] : "";
  // Each mode needs its exact argument count; the writer's result becomes the exit status.
  if (mode == "assets" && argc == 5)
    return lumenpage::tools::write_embedded_assets(argv[2], argv[3], argv[4]);
  if (mode == "context" && argc == 4)
    return lumenpage::tools::write_generated_context(argv[2], argv[3]);
  std::cerr << "usage: lumen_embed assets <dist> <icon.png> <out.cpp>\n"
               "       lumen_embed context <app.json> <out.cpp>\n";
  // Exit status 2 means the arguments were wrong.
  return 2;
}
