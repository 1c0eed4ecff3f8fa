#pragma once
// The page half of the start-up benchmark, the same for the program and for
// the bare window: a script run at document start of the main page that
// reports twice through `report(event, json)`, a JavaScript function the
// caller defines:
//   "first-script"  at once;
//   "first-paint"   once an element matching `selector` is in the document and
//                   a frame has been painted with it (a task posted from the
//                   animation-frame callback that saw it runs after that frame).
// Both carry the page's performance.now() and performance.timeOrigin, so the
// benchmark can split a start-up into the time before the page's navigation
// began and the time after; "first-paint" also carries the engine's own
// navigation timing (document received, parsed, deferred scripts run, its
// first contentful paint) and the page's own performance marks by name. (The
// engine keeps no resource timing for a custom scheme's files.)

#include <string>

namespace bench {

inline std::string startup_probe_script(const std::string& report_function, const std::string& selector) {
  return "(() => {\n"
         "  const report = " + report_function + ";\n"
         "  const selector = '" + selector + "';\n" + R"js(
  const stamp = (timing) => {
    const out = { now: performance.now(), origin: performance.timeOrigin };
    const [nav] = timing ? performance.getEntriesByType('navigation') : [];
    if (nav) {
      out.navigation = { responseEnd: nav.responseEnd, domInteractive: nav.domInteractive,
                         domContentLoaded: nav.domContentLoadedEventEnd, load: nav.loadEventEnd };
      const [contentful] = performance.getEntriesByName('first-contentful-paint');
      if (contentful) out.navigation.contentfulPaint = contentful.startTime;
      out.marks = Object.fromEntries(performance.getEntriesByType('mark').map((m) => [m.name, m.startTime]));
    }
    return JSON.stringify(out);
  };
  report('first-script', stamp(false));
  const tick = () => {
    if (!document.querySelector(selector)) { requestAnimationFrame(tick); return; }
    const channel = new MessageChannel();
    channel.port1.onmessage = () => report('first-paint', stamp(true));
    channel.port2.postMessage(null);
  };
  requestAnimationFrame(tick);
})();
)js";
}

}  // namespace bench
