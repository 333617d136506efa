#include "app/startup.h"

#include <iostream>
#include <new>

#include "app/context_thread.h"
#include "dispatch/command_worker.h"
#include "dispatch/dispatch.h"
#include "dispatch/restore_recovery.h"
#include "migrations/migrations.h"
#include "platform/gtk/application.h"
#include "platform/gtk/dialog_service.h"
#include "platform/services/data_paths.h"
#include "platform/services/fs_service.h"
#include "platform/services/path_scope.h"
#include "platform/services/sql_service.h"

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

// A restore or an import that a kill cut short is finished or undone before the page sees the
// library. A failure is reported and start-up goes on; the record stays for the next start.
void recover_library_files() {
  auto local = platform::local_data_folder();
  auto roaming = platform::roaming_data_folder();
  if (!local || !roaming) return;
  if (auto failure = dispatch::recover_library(local.value(), roaming.value() / "reader.db")) {
    std::cerr << "lumenpage: the library could not be recovered: " << *failure << '\n'
              << std::flush;
  }
}

int fatal(const std::string& message) {
  std::cerr << message << '\n' << std::flush;
  return kExitFatal;
}

}  // namespace

int run() { return run(StartupSeams{}); }

int run(StartupSeams seams) {
  std::vector<platform::SchemaMigration> schema = migrations::schema_migrations();

  platform::ApplicationBuilder builder;
  builder.web_view_hooks(std::move(seams.web_view_hooks));

  // Dialogs add the files the user picks to the scope that file access and the backup commands
  // check.
  auto scope = std::make_shared<platform::PathScope>();
  builder.invoke_handler(
      [scope](const platform::CommandRequest& request, const platform::Responder& respond) {
        return dispatch::dispatch_command(request, respond, *scope);
      });
  builder.register_service(std::make_unique<platform::DialogService>(scope));
  builder.register_service(std::make_unique<platform::FsService>(scope));
  auto sql = std::make_unique<platform::SqlService>();
  sql->add_migrations("sqlite:reader.db", std::move(schema));
  builder.register_service(std::move(sql));

  const ContextBuilder build = seams.build_context ? seams.build_context : build_generated_context;
  std::optional<platform::ApplicationContext> context;
  if (auto error = run_on_thread(kContextThreadName, kContextThreadStackBytes, [&] {
        context = build(platform::generated_assets(), platform::generated_window_icon());
      }))
    return fatal(*error);
  if (!context) return fatal("the generated lumenpage platform context failed during creation");

  recover_library_files();
  dispatch::start_command_worker();
  const auto error = builder.run(std::move(*context));
  dispatch::stop_command_worker();
  if (error) return fatal("error while running the lumenpage platform application: " + *error);
  return 0;
}

}  // namespace lumenpage::app
