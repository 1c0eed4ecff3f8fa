#include "lib/run.h"

// The program has no options of its own: everything starts in run().
int main() { jottique::program_entry(); }
