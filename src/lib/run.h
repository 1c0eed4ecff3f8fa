#pragma once
// Start-up: assembles the application from the host layer's parts, builds the
// application context on its own thread and runs the event loop.

namespace jottique {

// Calls run(). The process ends inside the event loop or with exit code 101.
void program_entry();

void run();

}  // namespace jottique
