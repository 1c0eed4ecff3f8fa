#pragma once
// Seams for fault tests: replaces the write(2) call that
// write_file_atomically makes for the new content, so a test can fail a write
// half-way, turns off unnamed temporary files, so a test can see the named
// ones that file systems without them need, lets a test end a save right
// after it made a named temporary, and shortens the wait for a lock that
// another program holds.

#include <chrono>
#include <functional>

#include "storage/file_descriptor.h"

namespace jottique::testing {

using WriteCall = jottique::WriteCall;

// An empty function restores the real write(2). Not thread-safe: tests only.
void set_atomic_write_call(WriteCall call);

// True (the default) lets the writer use O_TMPFILE where the folder has it.
void set_unnamed_temporaries_allowed(bool allowed);

// Called right after a named temporary file is made, before anything else
// happens to it, so a test can end the save there.
void set_named_temporary_made_call(std::function<void()> call);

// How long a save or a read waits for the writer's lock (3 seconds).
void set_lock_wait(std::chrono::milliseconds wait);

}  // namespace jottique::testing
