#pragma once
// A host::App that records what the menu code asks of it.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/app.h"

namespace jottique::testing {

struct Emission {
  std::string event;
  nlohmann::json payload;
  bool operator==(const Emission&) const = default;
};

class FakeApp : public host::App {
 public:
  const host::AppHandle& handle() const override { return handle_; }

  bool emit(const std::string& event, const nlohmann::json& payload) override {
    emissions.push_back({event, payload});
    return emit_succeeds;
  }

  bool open_url(const std::string& url) override {
    opened.push_back(url);
    return open_succeeds;
  }

  Outcome<void> set_menu(const host::MenuBar& bar) override {
    if (set_menu_error) return fail(*set_menu_error);
    menu = bar;
    return {};
  }

  void on_menu_event(std::function<void(const std::string&)> handler) override {
    ++handlers_registered;
    menu_handler = std::move(handler);
  }

  std::vector<Emission> emissions;
  std::vector<std::string> opened;
  std::optional<host::MenuBar> menu;
  std::function<void(const std::string&)> menu_handler;
  int handlers_registered = 0;
  std::optional<std::string> set_menu_error;
  bool emit_succeeds = true;
  bool open_succeeds = true;

 private:
  host::AppHandle handle_{"com.torvek.jottique", "Jottique", "4.0.0", nullptr};
};

}  // namespace jottique::testing
