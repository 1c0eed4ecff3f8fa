#include "host/gtk/gtk_host.h"

#include <openssl/rand.h>

#include <optional>
#include <string>

#include "host/core_facilities.h"
#include "host/gtk/app_scheme.h"
#include "host/gtk/automation.h"
#include "host/gtk/compositing.h"
#include "host/gtk/script_transport.h"
#include "host/gtk/script_binding.h"
#include "host/page_scripts.h"

namespace host::gtk {

namespace {

GtkHost* the_host = nullptr;

bool is_app_uri(const char* uri) {
  return uri && std::string_view(uri).rfind(kAppOriginPrefix, 0) == 0;
}

// The open document lives in the page's memory: never let a link, a dropped
// file, a form or a script replace the page, and never open a second view.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
    const bool reload = kind == WEBKIT_NAVIGATION_TYPE_RELOAD || kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
    if (!static_cast<GtkHost*>(data)->may_navigate_to(uri ? uri : "", reload)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;  // the engine's default
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* host = static_cast<GtkHost*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) host->page_committed();
  if (event == WEBKIT_LOAD_FINISHED) host->page_load_finished();
}

std::string without_fragment(std::string_view uri) { return std::string(uri.substr(0, uri.find('#'))); }

// A secret for the binding to add to its calls: 128 random bits as hex.
std::optional<std::string> new_page_key() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) (key += kDigits[b >> 4]) += kDigits[b & 15];
  return key;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer host) {
  static_cast<GtkHost*>(host)->page_process_ended(reason);
}

// The page process ending again this soon after the page was loaded again is
// taken for the same trouble: the restored document may be what ends it.
constexpr gint64 kQuickStop = 60 * G_USEC_PER_SEC;
// The second quick end loads the page without the last document; after a
// third, the page itself cannot be shown and is not loaded again.
constexpr int kMaxQuickStops = 2;
constexpr const char* kPageCannotBeShown =
    "The window stopped working several times in a row and was not reloaded. Please restart Jottique.";

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) { return FALSE; }
void on_destroy(GtkWidget*, gpointer) { gtk_main_quit(); }

}  // namespace

GtkHost* running_host() { return the_host; }

GtkHost::GtkHost(Builder builder, AppContext context) : builder_(std::move(builder)), context_(std::move(context)) {
  the_host = this;
  workers_ = std::make_unique<WorkerPool>();
  handle_ = AppHandle{context_.identifier, context_.package.name, context_.version_text, workers_.get()};
  router_ = std::make_unique<CommandRouter>(context_.capabilities, handle_);
  router_->set_command_handler(builder_.command_handler());

  auto add_parts = [this](FacilityParts parts) {
    for (auto& script : parts.page_scripts) facility_scripts_.push_back(std::move(script));
    for (auto& [name, command] : parts.commands) router_->add(name, std::move(command));
  };
  add_parts(event_commands(events_, *this));
  add_parts(app_commands(context_));
  add_parts(window_commands(*this));
  for (const auto& facility : builder_.facilities()) add_parts(facility.install(*this));
}

GtkHost::~GtkHost() { the_host = nullptr; }

const WindowConfig* GtkHost::main_window_config() const {
  // The manifest's last record of that label, should it name one twice.
  for (auto w = context_.windows.rbegin(); w != context_.windows.rend(); ++w) {
    if (w->label == kMainWindowLabel) return &*w;
  }
  return nullptr;
}

WebKitWebContext* GtkHost::create_web_context() {
  WebKitWebsiteDataManager* data = nullptr;
  const WindowConfig* main = main_window_config();
  if (main && main->incognito) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    // Local storage (the page's dark-mode flag) survives restarts here.
    std::string data_dir = std::string(g_get_user_data_dir()) + "/" + context_.identifier;
    std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + context_.identifier;
    data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                           cache_dir.c_str(), nullptr);
  }
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_app_scheme(web_context, kAppScheme, &context_.assets, context_.content_security_policy);
  if (builder_.automation_allowed()) enable_automation(web_context, this);
  return web_context;
}

void GtkHost::install_page_scripts(WebKitUserContentManager* manager) {
  // One script, in order: the binding first, then the facilities' scripts.
  // Only the main frame gets it, so only the main frame knows the page key.
  std::string source = ipc_binding_script(page_key_);
  for (const auto& script : facility_scripts_) source += script;
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

jottique::Outcome<void> GtkHost::create_main_window() {
  const WindowConfig* config = main_window_config();
  if (!config) return jottique::fail("the manifest has no window labelled \"main\"");
  auto key = new_page_key();
  if (!key) return jottique::fail("no random bytes for the page key");
  page_key_ = std::move(*key);
  page_uri_ = config->url;
  if (page_uri_.find("://") == std::string::npos) {
    page_uri_ = std::string(kAppOriginPrefix) + (!page_uri_.empty() && page_uri_.front() == '/' ? page_uri_.substr(1)
                                                                                                : page_uri_);
  }

  web_context_ = create_web_context();

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config->title.c_str());
  gtk_window_set_default_size(window_, config->width, config->height);
  if (config->min_width > 0 || config->min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = config->min_width;
    hints.min_height = config->min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window_, config->resizable);
  gtk_window_set_decorated(window_, config->decorations);
  gtk_window_set_deletable(window_, config->closable);
  gtk_window_set_keep_above(window_, config->always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, config->skip_taskbar);
  gtk_window_set_focus_on_map(window_, config->focus);
  if (config->center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (config->maximized) gtk_window_maximize(window_);
  if (config->fullscreen) gtk_window_fullscreen(window_);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  accel_group_ = gtk_accel_group_new();
  gtk_window_add_accel_group(window_, accel_group_);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  install_page_scripts(manager);
  connect_script_transport(manager, this);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, !config->javascript_disabled);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, builder_.automation_allowed());
  // Compositing through GL buys nothing for a document page and, on software-
  // rendered displays, costs start-up time and memory (measured with
  // bench/startup); without it the window's pixels are also readable by X
  // screenshots. What keeps WebKit from preparing it at all is the variable
  // set before the toolkit started (compositing.h); this says the same.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                       manager, "settings", settings, "is-controlled-by-automation",
                                       builder_.automation_allowed() ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(manager);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  if (builder_.automation_allowed()) connect_automation_close(view_, window_);

  layout_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(layout_), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), layout_);

  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return {};
}

jottique::Outcome<void> GtkHost::run_setup_hook() {
  if (!builder_.setup_hook()) return {};
  return builder_.setup_hook()(*this);
}

void GtkHost::load_and_show_main_window() {
  const WindowConfig* config = main_window_config();
  // The page loads only once start-up can no longer fail, so a failed start
  // leaves no web process behind.
  webkit_web_view_load_uri(view_, page_uri_.c_str());
  if (config && !config->visible) return;
  gtk_widget_show_all(GTK_WIDGET(window_));
  if (!config || config->focus) gtk_window_present(window_);
}

void GtkHost::page_process_ended(WebKitWebProcessTerminationReason reason) {
  page_live_ = false;
  release_page_texts();
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // ended on purpose
  const gint64 now = g_get_monotonic_time();
  quick_stops_ = last_reload_ != 0 && now - last_reload_ < kQuickStop ? quick_stops_ + 1 : 1;
  if (quick_stops_ > kMaxQuickStops) {
    clear_reload_script();
    show_message(MessageOptions{kPageCannotBeShown, std::nullopt, "error"}, [] {});
    return;
  }
  last_reload_ = now;
  set_reload_script(quick_stops_ == 1 ? PageReload::engine_stopped : PageReload::engine_stopped_again);
  webkit_web_view_load_uri(view_, page_uri_.c_str());
}

void GtkHost::page_load_finished() { clear_reload_script(); }

void GtkHost::set_reload_script(PageReload reason) {
  clear_reload_script();
  reload_script_ = webkit_user_script_new(page_reload_script(reason).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view_), reload_script_);
}

void GtkHost::clear_reload_script() {
  if (reload_script_ == nullptr) return;
  webkit_user_content_manager_remove_script(webkit_web_view_get_user_content_manager(view_), reload_script_);
  webkit_user_script_unref(reload_script_);
  reload_script_ = nullptr;
}

bool GtkHost::showing_app_origin() const { return view_ && is_app_uri(webkit_web_view_get_uri(view_)); }

bool GtkHost::may_navigate_to(std::string_view uri, bool reload) const {
  const std::string target = without_fragment(uri);
  if (target != page_uri_) return false;
  if (!page_live_) return true;
  // Within the shown page only a move to a fragment, which keeps the document;
  // a reload or any other load of the page would lose the open document.
  const char* shown = webkit_web_view_get_uri(view_);
  return !reload && uri.find('#') != std::string_view::npos && shown && without_fragment(shown) == target;
}

void GtkHost::page_committed() {
  page_live_ = true;
  // A new document has none of the old page's callbacks, and sends none of its texts.
  events_.clear();
  release_page_texts();
}

bool GtkHost::emit(const std::string& event, const nlohmann::json& payload) {
  if (!view_) return false;
  return deliver_event(events_, *this, event, payload);
}

void GtkHost::run_page_script(const std::string& script) {
  if (!view_) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

bool GtkHost::open_url(const std::string& url) {
  // As gtk_show_uri_on_window, with a launch context of our own so that the
  // browser starts with the user's environment (compositing.h).
  GdkDisplay* display = window_ ? gtk_widget_get_display(GTK_WIDGET(window_)) : gdk_display_get_default();
  GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(display);
  gdk_app_launch_context_set_timestamp(launch, GDK_CURRENT_TIME);
  give_users_environment(G_APP_LAUNCH_CONTEXT(launch));
  GError* error = nullptr;
  const gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), G_APP_LAUNCH_CONTEXT(launch), &error);
  if (error) g_error_free(error);
  g_object_unref(launch);
  return ok;
}

void GtkHost::on_menu_event(std::function<void(const std::string& id)> handler) { menu_handler_ = std::move(handler); }

void GtkHost::menu_item_chosen(const std::string& id) {
  if (menu_handler_) menu_handler_(id);
}

void GtkHost::start_dragging() {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk_window) return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, 1, x, y, gtk_get_current_event_time());
}

void GtkHost::toggle_maximize() {
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else if (gtk_window_get_resizable(window_)) {
    gtk_window_maximize(window_);
  }
}

}  // namespace host::gtk
