#include <unistd.h>

#include <cstdio>
#include <memory>

#include "host/builder.h"
#include "host/fatal.h"
#include "host/gtk/compositing.h"
#include "host/gtk/gtk_host.h"

namespace host {

void run_application(Builder builder, AppContext context) {
  gtk::turn_compositing_off();
  if (!gtk_init_check(nullptr, nullptr)) {
    fatal_error("error while running application: cannot open a display (is DISPLAY set?)");
  }
  {
    // The pixels are the program's static data; GTK keeps its own reference.
    g_autoptr(GdkPixbuf) icon =
        gdk_pixbuf_new_from_data(context.default_window_icon, GDK_COLORSPACE_RGB, TRUE, 8, AppContext::kIconSize,
                                 AppContext::kIconSize, AppContext::kIconSize * 4, nullptr, nullptr);
    gtk_window_set_default_icon(icon);
  }
  // Owned here; the process ends in this function (see below), so the host
  // outlives every worker task that answers through it.
  auto host = std::make_unique<gtk::GtkHost>(std::move(builder), std::move(context));
  if (auto created = host->create_main_window(); !created) {
    fatal_error("Failed to setup app: " + created.error());
  }
  if (auto setup = host->run_setup_hook(); !setup) {
    fatal_error("Failed to setup app: " + setup.error());
  }
  host->load_and_show_main_window();
  gtk_main();
  // Calls to the AI services may still be inside a request on worker threads,
  // and nobody waits for them. Static destructors and library exit handlers
  // (OpenSSL's clean-up among them) would run under their feet, so the
  // process ends here without them. Files are all written by now (commands
  // write them on this thread before they answer); only buffered output is left.
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace host
