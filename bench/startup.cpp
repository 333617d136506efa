// Time from process start to the first render of the page, as a ratio against a minimal
// WebKitGTK window that loads a static page from a custom scheme. Needs a display:
//   xvfb-run -a build/bench/bench_startup
// Each program runs once to warm the system's caches, then once measured, in a fresh HOME.
#include "app/startup.h"

#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

// Posts, once div#root has content and a frame has been drawn, where the time went: epoch
// milliseconds of the navigation's start, the document's arrival, the end of its scripts' loading,
// the root's first content and the frame.
constexpr const char* kRenderProbe = R"(
new MutationObserver((_, observer) => {
  const root = document.getElementById("root");
  if (!root || root.childElementCount === 0) return;
  observer.disconnect();
  const at = (ms) => Math.round(performance.timeOrigin + ms);
  const content = at(performance.now());
  requestAnimationFrame(() => setTimeout(() => {
    const nav = performance.getEntriesByType("navigation")[0];
    const scripts = performance.getEntriesByType("resource")
      .filter((r) => r.initiatorType === "script" || r.name.endsWith(".js"))
      .reduce((end, r) => Math.max(end, r.responseEnd), nav ? nav.responseEnd : 0);
    webkit.messageHandlers.rendered.postMessage([at(0), at(nav ? nav.responseEnd : 0), at(scripts),
      content, at(performance.now())].join(" "));
  }));
}).observe(document, { childList: true, subtree: true });
)";

constexpr const char* kStaticPage =
    "<!doctype html><html><head><title>LUMENPAGE</title></head>"
    "<body><div id=\"root\"><p>LUMENPAGE</p></div></body></html>";

void on_rendered(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
  char* marks = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::printf("rendered %s\n", marks);
  std::fflush(stdout);
  g_free(marks);
  gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

void add_render_probe(WebKitWebView* view) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  WebKitUserScript* script =
      webkit_user_script_new(kRenderProbe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-received::rendered", G_CALLBACK(on_rendered), view);
  webkit_user_content_manager_register_script_message_handler(content, "rendered");
}

int run_app() {
  lumenpage::app::StartupSeams seams;
  seams.web_view_hooks.main_view_created = [](_WebKitWebView* view) { add_render_probe(view); };
  return lumenpage::app::run(std::move(seams));
}

int run_minimal() {
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(
      context, "bench",
      [](WebKitURISchemeRequest* request, gpointer) {
        GInputStream* stream = g_memory_input_stream_new_from_data(kStaticPage, -1, nullptr);
        webkit_uri_scheme_request_finish(request, stream, -1, "text/html");
        g_object_unref(stream);
      },
      nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1120, 760);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  add_render_probe(view);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(view, "bench://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

std::filesystem::path bench_root() {
  return std::filesystem::temp_directory_path() / ("lumenpage-bench-" + std::to_string(getpid()));
}

// Milliseconds from the spawn to each mark the probe posts, the last being the rendered frame.
struct Phases {
  double navigation = -1, document = -1, scripts = -1, content = -1, frame = -1;
};

double epoch_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Starts this program in `mode` with a fresh HOME; where the time went until it reports the render.
Phases measure(const char* self, const char* mode) {
  static int run = 0;
  const auto home = bench_root() / (std::to_string(run++) + mode);
  std::filesystem::create_directories(home / "cache");
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_") && !entry.starts_with("MESA_"))
      env_text.emplace_back(entry);
  }
  env_text.push_back("HOME=" + home.string());
  env_text.push_back("XDG_DATA_HOME=" + (home / "data").string());
  env_text.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
  // Shared by all runs and kept, as a user's warm shader cache would be.
  env_text.push_back("MESA_SHADER_CACHE_DIR=" +
                     (std::filesystem::temp_directory_path() / "lumenpage-bench-mesa").string());
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {const_cast<char*>(self), const_cast<char*>(mode), nullptr};
  pid_t pid = 0;
  const double start = epoch_ms();
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  Phases phases;
  if (spawned == 0) {
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    const double now = epoch_ms();
    double marks[5];
    if (std::sscanf(line.c_str(), "rendered %lf %lf %lf %lf %lf", &marks[0], &marks[1], &marks[2],
                    &marks[3], &marks[4]) == 5) {
      phases = {marks[0] - start, marks[1] - start, marks[2] - start, marks[3] - start,
                now - start};
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  close(out[0]);
  return phases;
}

void print_phases(const char* name, const Phases& p) {
  std::printf(
      "%s: navigation starts %.0f ms, document in %.0f, scripts in %.0f, first content %.0f,"
      " frame %.0f\n",
      name, p.navigation, p.document, p.scripts, p.content, p.frame);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "--app") return run_app();
  if (mode == "--minimal") return run_minimal();

  measure(argv[0], "--minimal");
  measure(argv[0], "--app");
  const Phases minimal_phases = measure(argv[0], "--minimal");
  const Phases app_phases = measure(argv[0], "--app");
  const double minimal = minimal_phases.frame, app = app_phases.frame;
  // WebKit's helper processes outlive the programs for a moment; let them go before cleaning up.
  sleep(2);
  std::filesystem::remove_all(bench_root());
  if (minimal <= 0 || app <= 0) {
    std::fprintf(stderr, "a program did not report its first render\n");
    return 1;
  }
  print_phases("minimal", minimal_phases);
  print_phases("lumenpage", app_phases);
  std::printf("minimal WebKitGTK window: %.1f ms\nlumenpage: %.1f ms\nratio: %.2f\n", minimal, app,
              app / minimal);
  return 0;
}
