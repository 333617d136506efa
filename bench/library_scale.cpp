// The program with a measuring script in its page, for bench/library-scale.mjs (run that, not
// this). The script is the first argument's file; each message it posts is printed as one line
// on stdout, and the message "quit" closes the window.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/startup.h"

namespace {

std::string g_probe;

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  const std::string line = text ? text : "";
  g_free(text);
  if (line == "quit") {
    gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view)));
    return;
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void add_probe(WebKitWebView* view) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  WebKitUserScript* script =
      webkit_user_script_new(g_probe.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-received::probe", G_CALLBACK(on_message), view);
  webkit_user_content_manager_register_script_message_handler(content, "probe");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_library_scale <probe.js>\n");
    return 2;
  }
  std::ifstream file(argv[1]);
  std::stringstream text;
  text << file.rdbuf();
  g_probe = text.str();
  lumenpage::app::StartupSeams seams;
  seams.web_view_hooks.main_view_created = [](_WebKitWebView* view) { add_probe(view); };
  return lumenpage::app::run(std::move(seams));
}
