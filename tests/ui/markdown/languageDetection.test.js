// Automatic language detection a few languages at a time picks what highlightAuto picks, and
// gives the same markup, however it is sliced.
import { test, expect, beforeAll } from 'vitest';
import hljs from '../../../ui/node_modules/highlight.js/es/index.js';
import { Detection } from '../../../ui/markdown/languageDetection.js';

beforeAll(() => {
  hljs.highlightAuto('warm up');
}, 120000);

function detect(code, until) {
  const detection = new Detection(hljs, code);
  let slices = 1;
  while (!detection.run(until())) slices += 1;
  return { value: detection.value, slices };
}

test.each([
  ['SELECT id, title FROM notes WHERE owner_id = $1 ORDER BY created_at DESC;'],
  ['def chunks(items, size):\n    for start in range(0, len(items), size):\n        yield items[start:start + size]\n'],
  ['for f in *.log; do\n  gzip -9 "$f"\ndone'],
  ['#include <vector>\nint sum(const std::vector<int>& v) { int t = 0; for (int x : v) t += x; return t; }'],
  ['#include <stdio.h>\nint main(void) { printf("hi"); return 0; }'],
  ['{\n  "name": "service",\n  "replicas": 3\n}'],
  ['<div class="note">text &amp; more</div>'],
  ['plain words with nothing to highlight'],
  ['x'],
  [''],
])('detects as highlightAuto does, one language a slice: %j', (code) => {
  const expected = hljs.highlightAuto(code).value;
  const sliced = detect(code, () => 0);
  expect(sliced.value).toBe(expected);
  expect(sliced.slices).toBeGreaterThan(100);
  expect(detect(code, () => Infinity)).toEqual({ value: expected, slices: 1 });
});
