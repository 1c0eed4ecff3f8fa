// Start-up benchmark: time from process start to the page's first script, for
// Jottique and for a bare WebKitGTK window loading an empty page, alternating,
// plus the peak memory (PSS) of each process tree. Prints medians and ratios.
//
// usage: node bench/startup.mjs <build dir> [runs]

import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startDisplay, makeHome } from '../tests/e2e/harness.mjs';

const buildDir = resolve(process.argv[2] || 'build');
const runs = Number(process.argv[3] || 10);
const SETTLE_MS = 1500;  // memory is sampled this long after the first script
const programs = {
  jottique: join(buildDir, 'bench', 'bench_startup_entry'),
  bare: join(buildDir, 'bench', 'bench_bare_webview'),
};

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

async function once(binary, env) {
  const started = process.hrtime.bigint();
  const child = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let firstScriptMs = null;
  let peak = 0;
  child.stdout.on('data', (d) => {
    if (firstScriptMs === null && String(d).includes('first-script')) {
      firstScriptMs = Number(process.hrtime.bigint() - started) / 1e6;
    }
  });
  const deadline = Date.now() + 30000;
  while (firstScriptMs === null && Date.now() < deadline) {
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
  if (firstScriptMs === null) throw new Error(`${binary}: no first script within 30 s`);
  return { ms: firstScriptMs, pssMiB: peak / 1024 };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

const display = await startDisplay();
const home = await makeHome();
const env = {
  PATH: process.env.PATH, LANG: 'C.UTF-8', DISPLAY: display.display, HOME: home.home,
  XDG_CONFIG_HOME: home.configHome, XDG_DATA_HOME: home.dataHome, XDG_CACHE_HOME: home.cacheHome,
  XDG_RUNTIME_DIR: home.runtimeDir, NO_AT_BRIDGE: '1', DBUS_SESSION_BUS_ADDRESS: 'disabled:',
};
const results = { jottique: [], bare: [] };
try {
  await once(programs.bare, env);  // warm the file cache once for both
  await once(programs.jottique, env);
  for (let i = 0; i < runs; ++i) {
    for (const name of i % 2 ? ['bare', 'jottique'] : ['jottique', 'bare']) {
      results[name].push(await once(programs[name], env));
    }
  }
} finally {
  await display.stop();
  rmSync(home.home, { recursive: true, force: true });
}

const row = (name) => {
  const ms = median(results[name].map((r) => r.ms));
  const pss = median(results[name].map((r) => r.pssMiB));
  const peak = Math.max(...results[name].map((r) => r.pssMiB));
  return { name, ms, pss, peak };
};
const ours = row('jottique');
const bare = row('bare');
console.log(`runs: ${runs} each, alternating; first script = a document-start script of the main page`);
for (const r of [ours, bare]) {
  console.log(`${r.name.padEnd(9)} start to first script: median ${r.ms.toFixed(0)} ms` +
    `   peak PSS of the process tree: median ${r.pss.toFixed(0)} MiB (max ${r.peak.toFixed(0)} MiB)`);
}
console.log(`ratio (jottique / bare): time ${(ours.ms / bare.ms).toFixed(3)}, memory ${(ours.pss / bare.pss).toFixed(3)}`);
