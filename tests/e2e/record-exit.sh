#!/bin/sh
# Started by WebKitWebDriver in place of the test program (startApp's
# `binary`): runs $JOTTIQUE_E2E_BINARY with the driver's arguments and writes
# its exit status (128 + the signal when a signal ended it) to
# $JOTTIQUE_E2E_EXIT_FILE. A second shell waits and writes, so the status is
# still written if the driver kills this one once the program has gone.
sh -c '"$0" "$@"; echo $? > "$JOTTIQUE_E2E_EXIT_FILE"' "$JOTTIQUE_E2E_BINARY" "$@" &
wait $!
