// plugin:dialog|open, save, message and the page's alert replacement.
// The page's confirm is left to the engine: the capability list refuses
// plugin:dialog|confirm, so replacing confirm would break it.

#include <optional>
#include <stdexcept>

#include "host/desktop.h"
#include "host/facility.h"

namespace host {

namespace {

using nlohmann::json;

// The alert replacement returns at once; the box shows while the page runs on.
constexpr const char* kAlertScript = R"JS(
(() => {
  const ipc = window.__JOTTIQUE_IPC__;
  if (!ipc) return;
  window.alert = function (message) {
    ipc.invoke('plugin:dialog|message', { message: String(message === undefined ? '' : message) })
      .catch(() => {});
  };
})();
)JS";

// Absent keys, null values and non-object input all read as nothing; any other non-string throws,
// e.g. {"title": 5} throws "invalid type for title, expected a string".
std::optional<std::string> optional_text(const json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || object[key].is_null()) return std::nullopt;
  if (!object[key].is_string()) throw std::invalid_argument(std::string("invalid type for ") + key + ", expected a string");
  return object[key].get<std::string>();
}

// Same rules as optional_text, for booleans: missing or null is false, and a non-boolean such as
// "yes" throws.
bool optional_flag(const json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || object[key].is_null()) return false;
  if (!object[key].is_boolean()) throw std::invalid_argument(std::string("invalid type for ") + key + ", expected a boolean");
  return object[key].get<bool>();
}

// Missing or null filters give an empty list; each entry needs a string name and string
// extensions, or nlohmann's at and get throw.
std::vector<FileFilter> read_filters(const json& options) {
  std::vector<FileFilter> filters;
  if (!options.is_object() || !options.contains("filters") || options["filters"].is_null()) return filters;
  for (const auto& f : options.at("filters")) {
    FileFilter filter;
    filter.name = f.at("name").get<std::string>();
    for (const auto& ext : f.at("extensions")) filter.extensions.push_back(ext.get<std::string>());
    filters.push_back(std::move(filter));
  }
  return filters;
}

// Falls back to one static empty object, so the returned reference stays valid whatever args
// holds; a non-object "options" reads as no options.
const json& options_of(const json& args) {
  static const json empty = json::object();
  return args.is_object() && args.contains("options") && args["options"].is_object() ? args["options"] : empty;
}

}  // namespace

// Each command keeps a reference to the desktop given to install, so that desktop must outlive the
// commands.
Facility dialog_facility() {
  return Facility{"dialog", [](Desktop& desktop) {
    FacilityParts parts;
    parts.page_scripts.push_back(kAlertScript);
    parts.commands.emplace_back("plugin:dialog|open", [&desktop](const json& args, std::shared_ptr<Responder> r) {
      const json& o = options_of(args);
      // Braced in the order of OpenDialogOptions' fields: filters, default path, title, multiple,
      // directory.
      OpenDialogOptions options{read_filters(o), optional_text(o, "defaultPath"), optional_text(o, "title"),
                                optional_flag(o, "multiple"), optional_flag(o, "directory")};
      // Copied out so the completion, which may run after this command returns, holds only a bool
      // and not the local options.
      bool multiple = options.multiple;
      desktop.choose_files(options, [r, multiple](std::optional<std::vector<std::string>> paths) {
        // Cancel or an empty choice answers null; with multiple, an array of paths; otherwise only
        // the first path, e.g. ["/a", "/b"] answers "/a".
        if (!paths || paths->empty()) return r->resolve(nullptr);
        if (multiple) return r->resolve(*paths);
        r->resolve(paths->front());
      });
    });
    parts.commands.emplace_back("plugin:dialog|save", [&desktop](const json& args, std::shared_ptr<Responder> r) {
      const json& o = options_of(args);
      SaveDialogOptions options{read_filters(o), optional_text(o, "defaultPath"), optional_text(o, "title")};
      desktop.choose_save_path(options, [r](std::optional<std::string> path) {
        if (!path) return r->resolve(nullptr);
        r->resolve(*path);
      });
    });
    // Reads message, title and kind from args itself, the shape the alert script sends; kind
    // defaults to "info".
    parts.commands.emplace_back("plugin:dialog|message", [&desktop](const json& args, std::shared_ptr<Responder> r) {
      MessageOptions options;
      options.message = optional_text(args, "message").value_or("");
      options.title = optional_text(args, "title");
      options.kind = optional_text(args, "kind").value_or("info");
      // Answers null only once the box is dismissed.
      desktop.show_message(options, [r] { r->resolve(nullptr); });
    });
    return parts;
  }};
}

}  // namespace host
