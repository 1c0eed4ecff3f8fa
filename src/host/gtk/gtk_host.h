#pragma once
// The GTK 3 + WebKitGTK application: window "main" with its web view, the app
// scheme, the script-message transport, menus and the desktop services the
// facilities use. One instance per process, main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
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
  // The secret that the binding in the main frame adds to every call; a
  // message without it was posted from another frame.
  const std::string& page_key() const { return page_key_; }
  // Whether a navigation to uri may go ahead (the engine does not say in
  // which frame). Only the page's own address is ever shown: loaded while no
  // live copy of the page is shown (the first load, or once its web process
  // has ended), or as a move to a fragment within the shown page, which a
  // reload never is.
  bool may_navigate_to(std::string_view uri, bool reload) const;
  // The main frame committed a new document (the page).
  void page_committed();
  void menu_item_chosen(const std::string& id);

  // The engine's page process ended: no live page is shown any more; load
  // it again, and the page says why.
  void page_process_ended(WebKitWebProcessTerminationReason reason);
  // A page load finished: a reload's reason is for that load only.
  void page_load_finished();

 private:
  // The manifest's record of window "main"; nullptr when it has none.
  const WindowConfig* main_window_config() const;
  WebKitWebContext* create_web_context();
  void install_page_scripts(WebKitUserContentManager* manager);
  void set_reload_script(PageReload reason);
  void clear_reload_script();

  Builder builder_;
  AppContext context_;
  AppHandle handle_;
  std::unique_ptr<WorkerPool> workers_;
  std::unique_ptr<CommandRouter> router_;
  EventBus events_;
  std::vector<std::string> facility_scripts_;

  std::string page_key_;
  std::string page_uri_;    // the entry document's address
  bool page_live_ = false;  // the view holds a loaded page whose web process runs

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
