// Process entry: everything is fixed at build time, so the shipped program reads no arguments.
#include "app/startup.h"

#ifdef LUMENPAGE_AUTOMATION
#include "platform/gtk/automation.h"
#endif

int main(int argc, char** argv) {
#ifdef LUMENPAGE_AUTOMATION
  lumenpage::app::StartupSeams seams;
  seams.web_view_hooks = lumenpage::platform::automation_hooks(argc, argv);
  return lumenpage::app::run(std::move(seams));
#else
  (void)argc;
  (void)argv;
  return lumenpage::app::run();
#endif
}
