#include "app/startup.h"

#include <iostream>
#include <new>

#include "app/context_thread.h"
#include "app/migrations.h"
#include "platform/application.h"

namespace lumenpage::app {
namespace {

std::optional<platform::ApplicationContext> build_generated_context(
    platform::EmbeddedAssetSet assets, platform::WindowIcon icon) {
  try {
    return platform::generated_context(std::move(assets), icon);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int fatal(const std::string& message) {
  std::cerr << message << '\n' << std::flush;
  return kExitFatal;
}

}  // namespace

int run() { return run(StartupSeams{}); }

int run(StartupSeams seams) {
  std::vector<platform::SchemaMigration> migrations = schema_migrations();

  platform::ApplicationBuilder builder;
  if (seams.web_view_hooks.configure_context || seams.web_view_hooks.main_view_created ||
      seams.web_view_hooks.controlled_by_automation)
    builder.web_view_hooks(std::move(seams.web_view_hooks));
  (void)migrations;

  const ContextBuilder build = seams.build_context ? seams.build_context : build_generated_context;
  std::optional<platform::ApplicationContext> context;
  if (auto error = run_on_thread(kContextThreadName, kContextThreadStackBytes, [&] {
        context = build(platform::generated_assets(), platform::generated_window_icon());
      }))
    return fatal(*error);
  if (!context) return fatal("the generated lumenpage platform context failed during creation");

  if (auto error = builder.run(std::move(*context)))
    return fatal("error while running the lumenpage platform application: " + *error);
  return 0;
}

}  // namespace lumenpage::app
