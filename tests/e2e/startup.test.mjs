// Start-up failure paths: message on standard error, exit code 101.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { runProgram, PROGRAM_BINARY } from './harness.mjs';

test('a failing setup hook ends with "Failed to setup app: " and its text, exit code 101', async () => {
  const result = await runProgram({ args: ['--fail-setup=menu could not be built'] });
  assert.equal(result.timedOut, false);
  assert.equal(result.code, 101);
  assert.match(result.stderr, /Failed to setup app: menu could not be built\n/);
});

test('a failing context code writes exactly one line and ends with exit code 101', async () => {
  const result = await runProgram({ args: ['--fail-context', '--fail-setup=never reached'] });
  assert.equal(result.timedOut, false);
  assert.equal(result.code, 101);
  assert.equal(result.stderr.split('\n').length, 2, JSON.stringify(result.stderr));
  assert.equal(Buffer.byteLength(result.stderr), 55);
  assert.match(result.stderr, /generated context failed/);
  assert.doesNotMatch(result.stderr, /Failed to setup app/);
});

test('without a display the program says so and ends with exit code 101', async () => {
  const result = await runProgram({ binary: PROGRAM_BINARY, env: { DISPLAY: '' }, timeoutMs: 30000 });
  assert.equal(result.code, 101);
  assert.match(result.stderr, /error while running application: cannot open a display/);
});

test('the shipped program takes no options: test seams given to it change nothing', async () => {
  const result = await runProgram({ binary: PROGRAM_BINARY, args: ['--fail-setup=boom', '--fail-context'],
    timeoutMs: 8000 });
  assert.equal(result.timedOut, true);  // still running: it started normally
  assert.doesNotMatch(result.stderr, /Failed to setup app|generated context failed/);
});
