// The floor of a document's text arrival: a bare window with the program's web-view settings
// (bench/bare_transfer.cpp) whose page asks for a generated document's text as the program's page
// does, the file read whole and answered as the engine's string. Prints the median, min and max of
// posting the request to the text in the page, for documents of 1,000 and 10,000 notes: what
// "open: text arrival" of bench.mjs cannot go below in this engine.
//
// usage: node bench/transfer.mjs <build dir> [runs]

import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { startBareSession } from './bare-session.mjs';
import { median } from './stats.mjs';
import { generateDocument } from './generate-notes.mjs';

const buildDir = resolve(process.argv[2] || 'build');
const runs = Number(process.argv[3] || 10);
const SIZES = [1000, 10000];

function run(binary, args, env) {
  return new Promise((done, failed) => {
    const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), 120000);
    child.once('exit', (code) => {
      clearTimeout(timer);
      if (code === 0) done(out);
      else failed(new Error(`${binary} ended with ${code}`));
    });
  });
}

const session = await startBareSession();
const { env, home } = session;
try {
  for (const size of SIZES) {
    const file = join(home.home, `notes-${size}.json`);
    writeFileSync(file, JSON.stringify(generateDocument(size), null, 2));
    const out = await run(join(buildDir, 'bench', 'bench_bare_transfer'), [file, String(runs)], env);
    const times = out.split('\n').filter((line) => line.startsWith('string ')).map((line) => Number(line.split(' ')[1]));
    const [middle, min, max] = [median(times), Math.min(...times), Math.max(...times)];
    console.log(`text arrival floor (bare window)  ${String(size).padStart(5)} notes  ` +
      `${middle.toFixed(1).padStart(6)} ms  ${min.toFixed(1).padStart(6)} ms  ${max.toFixed(1).padStart(6)} ms  ${times.length}`);
  }
} finally {
  await session.stop();
}
