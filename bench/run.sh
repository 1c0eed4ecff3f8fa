#!/usr/bin/env bash
# All benchmarks (not tests). Builds what it needs, then prints:
#   - start-up: process start -> the page's first script and -> its UI's first painted frame, and
#     peak memory, ours against the floor, the barest WebKitGTK window (default web context,
#     compositing off; bench/startup.mjs, bench/bare_window.cpp), alternating, each figure beside
#     its goal;
#   - large documents of 1,000 and 10,000 generated notes, measured inside the running program
#     (bench/bench.mjs): open, search keystrokes (and their floor, the list untouched), scrolling,
#     saving (with its CPU time), memory of the process tree (also in a fresh program per open);
#     then documents with one long note of 1 MB and 20 MB: first screen, body drawn (the parts near
#     the view), every part made, search keystrokes while it is drawn, longest time between frames;
#   - the floor of "open: text arrival": a bare window with our web-view settings whose page asks for
#     the same documents' text as ours does (bench/transfer.mjs, bench/bare_transfer.cpp);
#   - a save beside 200,000 files against one in a folder of its own (bench_save_in_large_folder).
#   - notes made of one large block (a table, lists, code, a paragraph) of 1 MB, and a 20 MB table,
#     drawn as the long notes are.
# Usage: bench/run.sh [runs] [--only-blocks]   (default 3 runs of each large-document step, 10
# start-ups each; --only-blocks: the notes of one large block alone)
# Build folder: $JOTTIQUE_BUILD_DIR, else build/. Runs pinned to two cores (taskset -c 0,1);
# set JOTTIQUE_BENCH_CPUS to another list, or to "" to use every core. Needs Xvfb and
# WebKitWebDriver (each part starts its own virtual display and temporary HOME).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${JOTTIQUE_BUILD_DIR:-$root/build}
runs=${1:-3}
only=${2:-}
cpus=${JOTTIQUE_BENCH_CPUS-0,1}

echo "building in $build_dir ..." >&2
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target jottique-e2e bench_startup_entry bench_bare_window \
  bench_bare_transfer bench_save_in_large_folder >/dev/null

pin=()
if [ -n "$cpus" ]; then pin=(taskset -c "$cpus"); fi

if [ "$only" = "--only-blocks" ]; then
  echo "== notes of one large block (cpus: ${cpus:-all}; times in the page: action -> frame painted) =="
  JOTTIQUE_E2E_BINARY="$build_dir/tests/e2e/jottique-e2e" \
    "${pin[@]}" node "$root/bench/bench.mjs" --runs "$runs" --only-blocks --json "$build_dir/bench-blocks.json"
  exit 0
fi

echo "== start-up (cpus: ${cpus:-all}) =="
"${pin[@]}" node "$root/bench/startup.mjs" "$build_dir" 10
echo
echo "== large documents (cpus: ${cpus:-all}; times in the page: action -> frame painted) =="
JOTTIQUE_E2E_BINARY="$build_dir/tests/e2e/jottique-e2e" \
  "${pin[@]}" node "$root/bench/bench.mjs" --runs "$runs" --json "$build_dir/bench-documents.json"
echo
echo "== the floor of a document's text arrival: a bare window's page asking for it (cpus: ${cpus:-all}) =="
"${pin[@]}" node "$root/bench/transfer.mjs" "$build_dir" 10
echo
echo "== saving in a large folder (cpus: ${cpus:-all}) =="
"${pin[@]}" "$build_dir/bench/bench_save_in_large_folder"
