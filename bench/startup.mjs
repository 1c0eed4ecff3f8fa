// Start-up benchmark: Jottique against the floor, the barest WebKitGTK window (the default web
// context, compositing off) loading a tiny page from a custom secure scheme
// (bench/bare_window.cpp), alternating, so that the figures show what the program's own choices
// cost. For each: process start to the page's first script, to the first frame painted
// with the page's own UI (Jottique: the empty state or the first note card; the floor: its one
// line), the page's navigation start (performance.timeOrigin) as part of both, and the peak
// memory (PSS) of the process tree. Prints medians with each goal beside its figure.
//
// usage: node bench/startup.mjs <build dir> [runs]
// JOTTIQUE_BENCH_COMPARE=<another bench_startup_entry> adds that build to the alternation (as
// "compared"), for a before/after under the same load.

import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startBareSession } from './bare-session.mjs';
import { median } from './stats.mjs';

const buildDir = resolve(process.argv[2] || 'build');
const runs = Number(process.argv[3] || 10);
const SETTLE_MS = 1500;  // memory is still sampled this long after the first paint
const programs = {
  jottique: join(buildDir, 'bench', 'bench_startup_entry'),
  floor: join(buildDir, 'bench', 'bench_bare_window'),
};
const compared = process.env.JOTTIQUE_BENCH_COMPARE;
if (compared) programs.compared = resolve(compared);
const GOALS = { scriptRatio: 1.10, paintMs: 120, pssMiB: 40 };

function children(pid) {
  try {
    const tasks = readdirSync(`/proc/${pid}/task`);
    return tasks.flatMap((t) => readFileSync(`/proc/${pid}/task/${t}/children`, 'utf8').trim().split(/\s+/))
      .filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

function treePssKiB(root) {
  let total = 0;
  const queue = [root];
  while (queue.length) {
    const pid = queue.pop();
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      total += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] || 0);
    } catch {
      // gone already
    }
    queue.push(...children(pid));
  }
  return total;
}

async function killTree(root) {
  const all = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.pop();
    all.push(pid);
    queue.push(...children(pid));
  }
  for (const pid of all.reverse()) {
    try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
  }
}

// One start: { script, paint, navigation } in ms from process start, and peak PSS in MiB.
// Reports arrive as "<event> {"now":…,"origin":…}" lines; the line's arrival is the time taken,
// the page's own clock gives when its navigation started.
async function once(binary, env) {
  const startedEpoch = Date.now();
  const started = process.hrtime.bigint();
  const child = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const seen = {};
  let navigation = null;
  const page = {};
  let buffered = '';
  child.stdout.on('data', (d) => {
    const at = Number(process.hrtime.bigint() - started) / 1e6;
    buffered += String(d);
    let end;
    while ((end = buffered.indexOf('\n')) >= 0) {
      const line = buffered.slice(0, end);
      buffered = buffered.slice(end + 1);
      const [event, json] = [line.slice(0, line.indexOf(' ')), line.slice(line.indexOf(' ') + 1)];
      if (!(event in seen)) seen[event] = at;
      let stamp = null;
      try { stamp = JSON.parse(json); } catch { /* left out */ }
      if (stamp && event === 'first-script') {
        navigation = stamp.origin - startedEpoch;
        page.firstScript = stamp.now;
      }
      if (stamp && event === 'first-paint') {
        page.firstPaint = stamp.now;
        Object.assign(page, stamp.navigation, stamp.marks);
      }
    }
  });
  let peak = 0;
  const deadline = Date.now() + 30000;
  while (seen['first-paint'] === undefined && Date.now() < deadline) {
    peak = Math.max(peak, treePssKiB(child.pid));
    await sleep(10);
  }
  const settleUntil = Date.now() + SETTLE_MS;
  while (Date.now() < settleUntil) {
    peak = Math.max(peak, treePssKiB(child.pid));
    await sleep(25);
  }
  await killTree(child.pid);
  await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
  if (seen['first-script'] === undefined) throw new Error(`${binary}: no first script within 30 s`);
  if (seen['first-paint'] === undefined) throw new Error(`${binary}: no first paint within 30 s`);
  return { script: seen['first-script'], paint: seen['first-paint'], navigation, pssMiB: peak / 1024, page };
}


// The machine's load beside the figures: other work on it slows every program alike, but not evenly.
const load = () => loadavg().map((l) => l.toFixed(2)).join(' ');
const loadAtStart = load();
const session = await startBareSession();
const { env } = session;
const results = Object.fromEntries(Object.keys(programs).map((name) => [name, []]));
try {
  const names = Object.keys(programs);
  for (const name of names) await once(programs[name], env);  // warms the file cache
  for (let i = 0; i < runs; ++i) {
    for (const name of i % 2 ? [...names].reverse() : names) {
      results[name].push(await once(programs[name], env));
    }
  }
} finally {
  await session.stop();
}

const summary = (name) => {
  const of = (key) => median(results[name].map((r) => r[key]).filter((v) => v !== null));
  return {
    name, script: of('script'), paint: of('paint'), navigation: of('navigation'), pss: of('pssMiB'),
    maxPss: Math.max(...results[name].map((r) => r.pssMiB)),
  };
};
const ours = summary('jottique');
const floor = summary('floor');
const verdict = (ok) => (ok ? 'met' : 'NOT met');
console.log(`runs: ${runs} each, alternating, medians; floor = the barest WebKitGTK window (default web` +
  ' context, compositing off) loading a tiny page from a custom secure scheme');
console.log(`load average (1, 5, 15 min): ${loadAtStart} at the start, ${load()} at the end`);
for (const r of Object.keys(programs).map(summary)) {
  console.log(`${r.name.padEnd(10)} navigation start ${r.navigation.toFixed(0)} ms, first script ${r.script.toFixed(0)} ms,` +
    ` first paint of its UI ${r.paint.toFixed(0)} ms, peak PSS ${r.pss.toFixed(0)} MiB (max ${r.maxPss.toFixed(0)} MiB)`);
}
// Where the page's time goes: the engine's own timing, ms after the navigation started.
const PAGE_STEPS = [
  ['responseEnd', 'index.html received'], ['firstScript', 'first script'], ['domInteractive', 'document parsed'],
  ['jottique-mounted', 'UI mounted'], ['domContentLoaded', 'deferred scripts run (DOMContentLoaded)'],
  ['load', 'fonts and styles in (load)'], ['contentfulPaint', "engine's first contentful paint"],
  ['firstPaint', 'first paint of the UI'],
];
console.log('in the page, ms after its navigation started (medians):');
for (const name of Object.keys(programs)) {
  const cells = PAGE_STEPS.map(([key, label]) => {
    const values = results[name].map((r) => r.page[key]).filter((v) => typeof v === 'number');
    return values.length ? `${label} ${median(values).toFixed(0)}` : null;
  }).filter(Boolean);
  console.log(`  ${name.padEnd(10)} ${cells.join(', ')}`);
}
const ratio = ours.script / floor.script;
const paintOver = ours.paint - floor.paint;
const pssOver = ours.pss - floor.pss;
console.log(`first script: jottique / floor ${ratio.toFixed(3)}   goal <= ${GOALS.scriptRatio.toFixed(2)}  ${verdict(ratio <= GOALS.scriptRatio)}`);
if (compared) {
  const other = summary('compared');
  console.log(`  compared / floor ${(other.script / floor.script).toFixed(3)}` +
    ` (first paint of the UI ${(other.paint - floor.paint).toFixed(0)} ms, peak PSS ${(other.pss - floor.pss).toFixed(1)} MiB over the floor)`);
}
console.log(`first paint of the UI: jottique - floor's first paint ${paintOver.toFixed(0)} ms   goal <= ${GOALS.paintMs} ms  ${verdict(paintOver <= GOALS.paintMs)}`);
console.log(`peak PSS: jottique - floor ${pssOver.toFixed(1)} MiB   goal <= ${GOALS.pssMiB} MiB  ${verdict(pssOver <= GOALS.pssMiB)}`);
