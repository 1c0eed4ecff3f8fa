#pragma once
// The GTK 3 + WebKitGTK application: window "main" with its web view, the app
// scheme, the script-message transport, menus and the desktop services the
// facilities use. One instance per process, main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/app.h"
#include "host/builder.h"
#include "host/command_router.h"
#include "host/context.h"
#include "host/desktop.h"
#include "host/event_bus.h"
#include "host/page_scripts.h"
#include "host/worker_pool.h"

namespace host::gtk {

// The origin every page call must come from.
inline constexpr const char* kAppScheme = "jottique";
inline constexpr const char* kAppOriginPrefix = "jottique://localhost/";

class GtkHost final : public App, public Desktop {
 public:
  GtkHost(Builder builder, AppContext context);
  ~GtkHost() override;
  GtkHost(const GtkHost&) = delete;
  GtkHost& operator=(const GtkHost&) = delete;

  // Creates the web context, window "main" and its view, and starts loading
  // the page. Fails with a message when the manifest lists no such window.
  jottique::Outcome<void> create_main_window();
  // Runs the setup hook once; its error text comes back as is.
  jottique::Outcome<void> run_setup_hook();
  void load_and_show_main_window();

  // App
  const AppHandle& handle() const override { return handle_; }
  bool emit(const std::string& event, const nlohmann::json& payload) override;
  bool open_url(const std::string& url) override;
  jottique::Outcome<void> set_menu(const MenuBar& bar) override;
  void on_menu_event(std::function<void(const std::string& id)> handler) override;

  // Desktop
  void choose_files(const OpenDialogOptions& options,
                    std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void choose_save_path(const SaveDialogOptions& options,
                        std::function<void(std::optional<std::string>)> done) override;
  void show_message(const MessageOptions& options, std::function<void()> done) override;
  void start_dragging() override;
  void toggle_maximize() override;
  void run_page_script(const std::string& script) override;

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  const AppContext& context() const { return context_; }
  const CommandRouter& router() const { return *router_; }
  std::vector<GtkWidget*>& message_boxes() { return message_boxes_; }

  // Whether the main view currently shows the app's own page.
  bool showing_app_origin() const;
  void menu_item_chosen(const std::string& id);

  // The engine's page process ended: load the page again, which says so.
  void page_process_ended(WebKitWebProcessTerminationReason reason);
  // A page load finished: a reload's reason is for that load only.
  void page_load_finished();

 private:
  WebKitWebContext* create_web_context();
  void install_page_scripts(WebKitUserContentManager* manager);
  std::string start_url() const;
  void set_reload_script(PageReload reason);
  void clear_reload_script();

  Builder builder_;
  AppContext context_;
  AppHandle handle_;
  std::unique_ptr<WorkerPool> workers_;
  std::unique_ptr<CommandRouter> router_;
  EventBus events_;
  std::vector<std::string> facility_scripts_;

  WebKitWebContext* web_context_ = nullptr;
  GtkWindow* window_ = nullptr;
  GtkWidget* layout_ = nullptr;  // vertical box: menu bar above the view
  GtkWidget* menu_bar_ = nullptr;
  GtkAccelGroup* accel_group_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::function<void(const std::string&)> menu_handler_;
  std::vector<GtkWidget*> message_boxes_;
  WebKitUserScript* reload_script_ = nullptr;  // tells the page why it was loaded again
  gint64 last_reload_ = 0;                     // monotonic time of the last such load
  int quick_stops_ = 0;                        // page process ends, each soon after the load before
};

// The one running host, for the test probe.
GtkHost* running_host();

}  // namespace host::gtk
