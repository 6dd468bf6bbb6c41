// The desktop shell: checks for the web-view runtime, makes the per-run app
// key and teaches it to every page, shows the one window with the embedded
// web UI, fits it to the screen, creates the data folder and starts the
// server on its own thread. Nothing waits for the server to listen.
//
//   mirel-app [--data-dir DIR] [--port N]      (shell_options.hpp)
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <openssl/crypto.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assets.hpp"
#include "data_folder.hpp"
#include "http/app_key.hpp"
#include "lib/server.hpp"
#include "opener.hpp"
#include "page_script.hpp"
#include "runtime_check.hpp"
#include "shell_config.hpp"
#include "shell_options.hpp"
#include "store/open.hpp"
#include "window_fit.hpp"

namespace mirel::shell {
namespace {

// Set by the test harness only: a file that receives what the shell and the
// page did (MIREL_APP_TEST_REPORT).
struct TestHook {
  std::FILE* report = nullptr;

  void line(const std::string& text) const {
    if (report == nullptr) return;
    std::fprintf(report, "%s\n", text.c_str());
    std::fflush(report);
  }
};

struct Shell {
  GtkWindow* window = nullptr;
  std::string app_key;
  TestHook hook;
  ShellOptions options;
};

class GtkRuntimeDesk final : public RuntimeDesk {
 public:
  // WebKitGTK is linked into the program: a running program has it.
  bool runtime_present() override { return webkit_get_major_version() > 0; }
  bool ask_yes_no(const std::string& caption, const std::string& text) override {
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_YES_NO, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    bool yes = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_YES;
    gtk_widget_destroy(dialog);
    return yes;
  }
  void open_page(const std::string& uri) override {
    g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
  }
};

void open_outside(const char* uri) {
  if (uri == nullptr || !opener_allows(uri)) return;
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    std::fprintf(stderr, "Không mở được liên kết: %s\n", error->message);
    g_error_free(error);
  }
}

bool stays_in_window(std::string_view uri) {
  return uri.starts_with(std::string(kShellConfig.asset_scheme) + ":") || uri.starts_with("about:");
}

// New windows never open inside the app; links that leave it go to the
// desktop's programs when the opener allows them, and nowhere otherwise.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr && stays_in_window(uri)) return FALSE;
  open_outside(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = serve_asset(embedded_assets(), path != nullptr && *path ? path : "/");
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such file in the app");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* held = new std::string(std::move(served->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   served->content_type.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_test_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  static_cast<Shell*>(data)->hook.line(std::string("page-key ") + text);
  g_free(text);
}

std::optional<WorkArea> work_area_of(GdkMonitor* monitor) {
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle r;
  gdk_monitor_get_workarea(monitor, &r);
  int s = gdk_monitor_get_scale_factor(monitor);  // GTK 3 areas are logical
  return WorkArea{r.x * s, r.y * s, static_cast<std::uint32_t>(std::max(r.width, 0) * s),
                  static_cast<std::uint32_t>(std::max(r.height, 0) * s)};
}

// Reads the window in physical pixels, fits it, and applies the fit in GTK's
// logical pixels. Wayland lets no client place its window: the move is
// skipped there.
void fit_main_window(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr) return;
  GdkDisplay* display = gdk_window_get_display(gdk);
  const int scale = std::max(gdk_window_get_scale_factor(gdk), 1);
  const GdkWindowState state = gdk_window_get_state(gdk);
  int inner_w = 0, inner_h = 0;
  gtk_window_get_size(window, &inner_w, &inner_h);
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  WindowGeometry geometry;
  geometry.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  geometry.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  geometry.inner = {static_cast<std::uint32_t>(inner_w * scale), static_cast<std::uint32_t>(inner_h * scale)};
  geometry.outer = {static_cast<std::uint32_t>(frame.width * scale), static_cast<std::uint32_t>(frame.height * scale)};
  geometry.position = {frame.x * scale, frame.y * scale};
  geometry.scale = scale;
  auto fit = fit_window_to_work_area(work_area_of(gdk_display_get_monitor_at_window(display, gdk)),
                                     work_area_of(gdk_display_get_primary_monitor(display)), geometry);
  if (!fit) return;
  GdkGeometry hints{};
  hints.min_width = static_cast<int>(fit->minimum.w / scale);
  hints.min_height = static_cast<int>(fit->minimum.h / scale);
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (fit->resize) gtk_window_resize(window, static_cast<int>(fit->resize->w / scale), static_cast<int>(fit->resize->h / scale));
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) return;
#endif
  gtk_window_move(window, fit->position.x / scale, fit->position.y / scale);
}

// Runs once, after the window is shown: fit, data folder, server.
gboolean shell_setup(gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  fit_main_window(shell->window);
  auto db_path = prepare_database_path(shell->options.data_dir);
  if (!db_path) {
    std::fprintf(stderr, "Không khởi động được app: không tạo được thư mục dữ liệu %s\n", db_path.error().c_str());
    std::fflush(nullptr);
    std::_Exit(101);
  }
  const int port = shell->options.port.value_or(kDefaultPort);
  std::thread([path = *db_path, port] { run_server(path, port); }).detach();
  shell->hook.line("window " + std::string(gtk_window_get_title(shell->window)));
  shell->hook.line("db " + db_path->string());
  shell->hook.line("app-key " + shell->app_key);
  return G_SOURCE_REMOVE;
}

// Ctrl+C in the terminal that started the shell, or a SIGTERM, closes the
// window as its close button does, so the shell ends with 0.
gboolean on_quit_signal(gpointer data) {
  gtk_widget_destroy(GTK_WIDGET(static_cast<Shell*>(data)->window));
  return G_SOURCE_REMOVE;
}

// The key: the fresh copy is wiped over its whole allocation once the shell
// and the once-cell hold theirs.
std::string make_app_key() {
  std::string fresh = random_hex_key();
  std::string kept = fresh;
  OPENSSL_cleanse(fresh.data(), fresh.capacity());
  set_app_key(kept);
  return kept;
}

TestHook read_test_hook() {
  TestHook hook;
  if (const char* report = std::getenv("MIREL_APP_TEST_REPORT"); report && *report) hook.report = std::fopen(report, "w");
  return hook;
}

// What GTK left of the command line; on a refusal the text and the usage
// (status 2), on --help the usage (status 0).
std::optional<int> read_command_line(int argc, char** argv, ShellOptions& options) {
  std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  auto read = read_shell_options(args);
  if (!read) {
    std::fprintf(stderr, "mirel-app: %s\n%s", read.error().c_str(), shell_usage().c_str());
    return 2;
  }
  options = std::move(*read);
  if (!options.help) return std::nullopt;
  std::fputs(shell_usage().c_str(), stdout);
  return 0;
}

// The web engine keeps the pages' storage, cookies and cache in folders
// named after the program (as the server keeps the shop): made private
// before the engine's first write.
void keep_web_engine_folders_private() {
  const char* name = g_get_prgname();
  if (name == nullptr || *name == '\0') return;
  for (const char* base : {g_get_user_data_dir(), g_get_user_cache_dir()}) {
    if (auto kept = keep_private_tree(std::filesystem::path(base) / name); !kept)
      std::fprintf(stderr, "Không giữ riêng được thư mục của trình duyệt trong app: %s\n", kept.error().c_str());
  }
}

int shell_main(int argc, char** argv) {
  // Every file and folder this process and the web engine's processes make
  // is the user's only, as the server's are.
  ::umask(077);
  // GTK takes its own options first; --help and a refused line answer even
  // where no screen opens.
  const bool screen = gtk_init_check(&argc, &argv);
  static Shell shell;
  if (auto code = read_command_line(argc, argv, shell.options)) return *code;
  if (!screen) {
    std::fprintf(stderr, "Không khởi động được app: không mở được màn hình (DISPLAY, WAYLAND_DISPLAY)\n");
    return 1;
  }
  GtkRuntimeDesk desk;
  if (auto code = check_runtime(desk)) return *code;

  shell.hook = read_test_hook();
  shell.app_key = make_app_key();
  keep_web_engine_folders_private();

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, kShellConfig.asset_scheme, on_asset_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kShellConfig.asset_scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kShellConfig.asset_scheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(page_script(shell.app_key).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  if (shell.hook.report != nullptr) {
    g_signal_connect(content, "script-message-received::mirelTest", G_CALLBACK(on_test_message), &shell);
    webkit_user_content_manager_register_script_message_handler(content, "mirelTest");
  }

  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);

  const WindowConfig& wc = kShellConfig.window;
  shell.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(shell.window, wc.title);
  gtk_window_set_default_size(shell.window, static_cast<int>(wc.width), static_cast<int>(wc.height));
  GdkGeometry hints{};
  hints.min_width = static_cast<int>(wc.min_width);
  hints.min_height = static_cast<int>(wc.min_height);
  gtk_window_set_geometry_hints(shell.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(shell.window), view);
  g_signal_connect(shell.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(SIGINT, on_quit_signal, &shell);
  g_unix_signal_add(SIGTERM, on_quit_signal, &shell);
  gtk_widget_show_all(GTK_WIDGET(shell.window));

  std::string start = std::string(kShellConfig.asset_scheme) + "://app" + wc.start_path;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), start.c_str());
  g_idle_add(shell_setup, &shell);
  gtk_main();
  // The server thread runs to the end of the process.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace
}  // namespace mirel::shell

int main(int argc, char** argv) { return mirel::shell::shell_main(argc, argv); }
