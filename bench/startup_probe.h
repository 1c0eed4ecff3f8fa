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
// began and the time after.

#include <string>

namespace bench {

inline std::string startup_probe_script(const std::string& report_function, const std::string& selector) {
  return "(() => {\n"
         "  const report = " + report_function + ";\n"
         "  const stamp = () => JSON.stringify({ now: performance.now(), origin: performance.timeOrigin });\n"
         "  report('first-script', stamp());\n"
         "  const tick = () => {\n"
         "    if (!document.querySelector('" + selector + "')) { requestAnimationFrame(tick); return; }\n"
         "    const channel = new MessageChannel();\n"
         "    channel.port1.onmessage = () => report('first-paint', stamp());\n"
         "    channel.port2.postMessage(null);\n"
         "  };\n"
         "  requestAnimationFrame(tick);\n"
         "})();\n";
}

}  // namespace bench
