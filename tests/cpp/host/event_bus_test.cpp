/*
 * Checks EventBus and event delivery. listen records a callback id under an event name and returns
 * a new listener id, unlisten removes it only under that same name, and clear empties the bus.
 * deliver_event builds one script per listener with event_delivery_script and runs it on the
 * desktop, returning false when nobody listens. valid_event_name accepts only letters, digits and
 * a few marks.
 */
#include <gtest/gtest.h>

#include "fakes.h"
#include "host/core_facilities.h"
#include "host/event_bus.h"
#include "host/page_scripts.h"

namespace {

TEST(EventBus, ListenUnlistenAndListeners) {
  host::EventBus bus;
  // The second argument is the page's callback id; the returned value is the listener id used
  // later to unlisten.
  auto a = bus.listen("file-open", 7);
  auto b = bus.listen("file-open", 8);
  auto c = bus.listen("file-save", 9);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  ASSERT_EQ(bus.listeners("file-open").size(), 2u);
  // Listeners come back in the order they were added, so the second entry carries callback 8.
  EXPECT_EQ(bus.listeners("file-open")[1].callback_id, 8u);
  EXPECT_TRUE(bus.unlisten("file-open", a));
  EXPECT_FALSE(bus.unlisten("file-open", a));
  // Removal needs both the event name and the id, so an id that belongs to another event is left
  // in place and the call returns false.
  EXPECT_FALSE(bus.unlisten("file-save", b));  // an id of another event
  EXPECT_EQ(bus.listeners("file-open").size(), 1u);
  bus.clear();
  EXPECT_TRUE(bus.listeners("file-save").empty());
}

TEST(EventBus, DeliveryCallsEachListenerWithEventIdAndPayload) {
  host::EventBus bus;
  host_test::FakeDesktop desktop;
  // With no listener the call returns false and runs no script on the desktop.
  EXPECT_FALSE(host::deliver_event(bus, desktop, "menu-save", nullptr));
  auto id = bus.listen("menu-save", 3);
  EXPECT_TRUE(host::deliver_event(bus, desktop, "menu-save", {{"path", "a\"b"}}));
  ASSERT_EQ(desktop.scripts.size(), 1u);
  EXPECT_EQ(desktop.scripts[0], host::event_delivery_script(3, "menu-save", id, {{"path", "a\"b"}}));
  // The payload's quote must arrive escaped inside the JSON object that the script carries.
  EXPECT_NE(desktop.scripts[0].find(R"({"event":"menu-save","id":)" + std::to_string(id) +
                                    R"(,"payload":{"path":"a\"b"}})"),
            std::string::npos)
      << desktop.scripts[0];
}

TEST(EventNames, OnlyLettersDigitsAndFourMarks) {
  for (const char* ok : {"file-open", "a/b:c_d", "X9"}) EXPECT_TRUE(host::valid_event_name(ok)) << ok;
  // Space, dot, semicolon, a non-ASCII letter and the empty name are refused.
  for (const char* bad : {"", "a b", "a.b", "é", "a;b"}) EXPECT_FALSE(host::valid_event_name(bad)) << bad;
}

}  // namespace
