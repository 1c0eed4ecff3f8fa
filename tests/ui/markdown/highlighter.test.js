// The page keeps only the grammars it shows: a labelled block loads its language (with those it
// embeds) after the frame that shows it plain; unlabelled ones are detected in a worker, a pass of
// every code waiting at a time, which is ended when idle, and highlighted with the one language
// found, giving highlightAuto's markup. Here the page's highlighter is an instance of its own,
// empty at start, and the worker runs in the test's thread with the package's full build, a
// highlighter instance apart from the page's.
import { test, expect, vi, beforeAll } from 'vitest';
import { createRequire } from 'node:module';

const full = createRequire(import.meta.url)('../../../ui/node_modules/highlight.js/lib/index.js');

vi.mock('../../../ui/node_modules/highlight.js/es/core.js', async (importOriginal) => {
  const { default: shared } = await importOriginal();
  return { default: shared.newInstance() };
});

/** A worker answering as detectionWorker.js does; counts what is started and ended, and the passes. */
class FakeWorker {
  static started = 0;
  static ended = 0;
  static passes = [];
  static failing = false;
  static refused = false;
  // A pass sent meanwhile is answered only once this is false again (a long code's detection).
  static slow = false;

  constructor() {
    if (FakeWorker.refused) throw new Error('refused by the policy');
    FakeWorker.started += 1;
    this.alive = true;
  }

  postMessage({ id, codes }) {
    FakeWorker.passes.push(codes);
    const answer = () => {
      if (!this.alive) return;
      if (FakeWorker.slow) return setTimeout(answer, 5);
      if (FakeWorker.failing) return this.onerror({ message: 'no script' });
      this.onmessage({ data: { id, languages: codes.map((code) => full.highlightAuto(code).language ?? null) } });
    };
    setTimeout(answer, 0);
  }

  terminate() {
    this.alive = false;
    FakeWorker.ended += 1;
  }
}

const IDLE_MS = 200;
const turns = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
let page;
let highlighter;
let render;
let detector;

beforeAll(async () => {
  vi.resetModules();
  page = (await import('../../../ui/node_modules/highlight.js/es/core.js')).default;
  highlighter = await import('../../../ui/markdown/highlighter.js');
  detector = highlighter.workerDetector(() => new FakeWorker(), IDLE_MS);
  highlighter.useDetector(detector);
  render = await import('../../../ui/markdown/render.js');
  full.highlightAuto('warm up');
}, 120000);

const fence = (label, code) => `\`\`\`${label}\n${code}\n\`\`\``;

/** The code element of a body's block. */
function codeElement(html) {
  const template = document.createElement('template');
  template.innerHTML = html;
  return template.content.querySelector('pre code');
}

/** Whether a card shows the code plain: its text, no highlighting. */
function showsPlain(text, code) {
  const element = codeElement(render.renderNoteBodySoon(text));
  return element.textContent === `${code}\n` && element.querySelector('[class^="hljs-"]') === null;
}

/** The highlighter's markup for the code once everything it waits for is in; the card shows it. */
async function finalMarkup(label, code) {
  let html;
  await vi.waitFor(() => {
    html = highlighter.highlightCode(code, label, true).html;
    expect(html).toBeDefined();
  }, { timeout: 20000, interval: 20 });
  const text = fence(label, code);
  const body = render.renderNoteBodySoon(text);
  expect(render.renderNoteBody(text)).toBe(body);
  expect(codeElement(body).textContent).toBe(`${code}\n`);
  expect(codeElement(body).querySelectorAll('[class^="hljs-"]').length)
    .toBe(codeElement(`<pre><code>${html}</code></pre>`).querySelectorAll('[class^="hljs-"]').length);
  return html;
}

test('a labelled block shows plain, then as its language; only that language and those it embeds are loaded',
  async () => {
    const code = '<p onclick="go()">x</p>\n<script>const late = 1;</script>\n<style>p { color: red }</style>';
    const text = fence('HTML', code);
    expect(showsPlain(text, code)).toBe(true);
    expect(codeElement(render.renderNoteBody(text)).querySelector('[class^="hljs-"]')).toBe(null);
    expect(await finalMarkup('HTML', code)).toBe(full.highlight(code, { language: 'html' }).value);
    expect(page.listLanguages().sort()).toEqual(['css', 'graphql', 'handlebars', 'javascript', 'xml']);
  });

test.each([
  ['SELECT id, title FROM notes WHERE owner_id = ? ORDER BY created_at DESC;'],
  ['def chunks(items, size):\n    for start in range(0, len(items), size):\n        yield items[start:start + size]'],
  ['for f in *.log; do\n  gzip -9 "$f"\ndone'],
  ['#include <vector>\nint sum(const std::vector<int>& v) { int t = 0; for (int x : v) t += x; return t; }'],
  ['#include <stdio.h>\nint main(void) { printf("hi"); return 0; }'],
  ['{\n  "name": "service",\n  "replicas": 3\n}'],
  ['<div class="note">text &amp; more</div>'],
  ['plain words with nothing to highlight'],
  ['x'],
])('an unlabelled block shows plain, then exactly as highlightAuto gives it: %j', async (code) => {
  const text = fence('', code);
  expect(showsPlain(text, code)).toBe(true);
  expect(await finalMarkup('', code)).toBe(full.highlightAuto(code).value);
  // The page holds the language found, not every one.
  expect(page.listLanguages().length).toBeLessThan(20);
});

test('the detection worker is ended once idle, and started again for the next code', async () => {
  await vi.waitFor(() => expect(detector.running).toBe(false), { timeout: 20000 });
  const started = FakeWorker.started;
  expect(FakeWorker.ended).toBe(started);

  const code = 'let again = [1, 2, 3].map((n) => n * 2);';
  const waiting = detector.detect(code);
  expect(detector.running).toBe(true);
  expect(await waiting).toBe(full.highlightAuto(code).language);
  expect(detector.running).toBe(true);  // not at once: more codes may follow
  await vi.waitFor(() => expect(detector.running).toBe(false), { timeout: 20000 });
  expect(FakeWorker.started).toBe(started + 1);
  expect(FakeWorker.ended).toBe(started + 1);
});

test('the codes asked for together go in one pass; those asked meanwhile wait for it, and go in the next', async () => {
  await vi.waitFor(() => expect(detector.running).toBe(false), { timeout: 20000 });
  const codes = ['SELECT together FROM one_pass;', 'let together = 1;', '<p>together</p>', 'x = 1  # later'];
  const passes = FakeWorker.passes.length;
  let first;
  let later;
  FakeWorker.slow = true;
  try {
    first = [detector.detect(codes[0]), detector.detect(codes[1])];
    await vi.waitFor(() => expect(FakeWorker.passes.length).toBe(passes + 1), { timeout: 20000 });
    later = [detector.detect(codes[2]), detector.detect(codes[3])];
    await turns(50);
    expect(FakeWorker.passes.length).toBe(passes + 1);
  } finally {
    FakeWorker.slow = false;
  }
  expect(await Promise.all([...first, ...later])).toEqual(codes.map((code) => full.highlightAuto(code).language ?? null));
  expect(FakeWorker.passes.slice(passes)).toEqual([codes.slice(0, 2), codes.slice(2)]);
});

test.each([['fails', 'failing'], ['cannot start', 'refused']])(
  'a code whose detection worker %s is shown plain, not waited for forever',
  async (_, how) => {
    FakeWorker[how] = true;
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    try {
      const code = `const ${how} = true;`;
      expect(await finalMarkup('', code)).toBe(full.highlightAuto(code, []).value);
      expect(error).toHaveBeenCalled();
      expect(detector.running).toBe(false);
    } finally {
      FakeWorker[how] = false;
      error.mockRestore();
    }
  },
);

test('held detection starts no worker; what was asked is detected once every hold is let go', async () => {
  await vi.waitFor(() => expect(detector.running).toBe(false), { timeout: 20000 });
  const started = FakeWorker.started;
  const releaseFirst = highlighter.holdDetections();
  const releaseSecond = highlighter.holdDetections();
  const code = 'SELECT held FROM detections WHERE waited = 1;';
  let found;
  detector.detect(code).then((language) => {
    found = language;
  });
  await turns(50);
  releaseFirst();
  releaseFirst();  // counts once
  await turns(50);
  expect(detector.running).toBe(false);
  expect(found).toBe(undefined);
  releaseSecond();
  await vi.waitFor(() => expect(found).toBe(full.highlightAuto(code).language), { timeout: 20000 });
  expect(FakeWorker.started).toBe(started + 1);
});

test.each([['every part is made', false], ['the drawing is stopped', true]])(
  'a long body drawn in parts holds detection until %s',
  async (_, stopEarly) => {
    const { drawBodyInParts } = await import('../../../ui/markdown/bodyInParts.js');
    // The case before leaves its 300 codes to be detected in paced passes: on a busy machine that
    // takes well over the usual wait.
    await vi.waitFor(() => expect(detector.running).toBe(false), { timeout: 150000 });
    const text = Array.from({ length: 300 }, (_, i) =>
      `Paragraph ${i} of a long body.\n\n${fence('', `SELECT id FROM drawn_${i}_${stopEarly} WHERE held = 1;`)}\n`).join('\n');
    const body = document.createElement('div');
    const queue = [];
    const drawing = drawBodyInParts(body, text, (run) => {
      queue.push(run);
      return () => {};
    }, { view: () => ({ top: 0, bottom: 100 }), measure: () => ({ height: 10 }), windowSize: 1000 });
    // Each step by hand (lexing, then the parts far from the view made), with turns between them
    // in which the codes shown plain are asked for.
    let steps = 0;
    for (;;) {
      await turns(5);
      if (queue.length === 0 || (stopEarly && steps === 3)) break;
      expect(detector.running).toBe(false);
      queue.shift()();
      steps += 1;
    }
    expect(steps).toBeGreaterThan(stopEarly ? 2 : 10);
    if (stopEarly) drawing.stop();
    await vi.waitFor(() => expect(detector.running).toBe(true), { timeout: 20000 });
    drawing.stop();
  },
  180000,
);

test('forgetting drops the detections waiting and the one under way; a code asked again is detected', async () => {
  await vi.waitFor(() => expect(detector.running).toBe(false), { timeout: 20000 });
  const ended = FakeWorker.ended;
  const code = 'SELECT forgotten_waiting FROM t WHERE asked = 2;';
  FakeWorker.slow = true;
  try {
    const underWay = detector.detect('let forgotten = underWay(1);');
    await vi.waitFor(() => expect(FakeWorker.passes.at(-1)).toContain('let forgotten = underWay(1);'), { timeout: 20000 });
    expect(highlighter.highlightCode(code, '', true).waiting).toBe(code);
    const waiting = detector.detect('-- waiting too');
    await turns(150);  // the code shown plain is asked for after the frame
    expect(detector.running).toBe(true);
    highlighter.forgetDetections();
    // Settled, not waited for forever; the worker in the middle of one is ended.
    expect(await underWay).toBe(undefined);
    expect(await waiting).toBe(undefined);
    expect(detector.running).toBe(false);
    expect(FakeWorker.ended).toBe(ended + 1);
  } finally {
    FakeWorker.slow = false;
  }
  await turns(150);
  // Dropped, neither remembered as plain text nor asked again by itself.
  expect(highlighter.isHighlightReady(code)).toBe(false);
  expect(detector.running).toBe(false);
  expect(await finalMarkup('', code)).toBe(full.highlightAuto(code).value);
});

test('forgetting keeps an idle worker until its idle time is up', async () => {
  const code = 'const kept = new Map();';
  expect(await detector.detect(code)).toBe(full.highlightAuto(code).language);
  expect(detector.running).toBe(true);
  const ended = FakeWorker.ended;
  highlighter.forgetDetections();
  expect(FakeWorker.ended).toBe(ended);
  await vi.waitFor(() => expect(detector.running).toBe(false), { timeout: 20000 });
});

test('a long body drawn in parts whose code detection is dropped asks again, and shows what the whole body shows',
  async () => {
    const { drawBodyInParts } = await import('../../../ui/markdown/bodyInParts.js');
    await vi.waitFor(() => expect(detector.running).toBe(false), { timeout: 20000 });
    const lines = Array.from({ length: 300 }, (_, i) => `SELECT dropped_${i}, asked_again FROM later WHERE id = ${i};`);
    const code = lines.join('\n');
    const text = `${'A paragraph of text.\n\n'.repeat(40)}${fence('', code)}\n\nend`;
    const body = document.createElement('div');
    FakeWorker.slow = true;
    let drawing;
    try {
      drawing = drawBodyInParts(body, text, (run) => {
        const timer = setTimeout(run, 0);
        return () => clearTimeout(timer);
      }, { windowSize: 64, view: () => ({ top: 0, bottom: 1e12 }), measure: () => ({ height: 10 }) });
      // Every part made, the whole code's detection under way.
      await vi.waitFor(() => expect(FakeWorker.passes.at(-1)).toContain(code), { timeout: 20000 });
      expect(detector.running).toBe(true);
      expect(body.innerHTML).toContain('<code>SELECT dropped_0,');
      const ended = FakeWorker.ended;
      highlighter.forgetDetections();
      expect(FakeWorker.ended).toBe(ended + 1);
    } finally {
      FakeWorker.slow = false;
    }
    await vi.waitFor(() => expect(body.querySelector('[class^="hljs-"]')).not.toBe(null), { timeout: 20000 });
    expect(highlighter.highlightCode(code, '', true).html).toBe(full.highlightAuto(code).value);
    const whole = document.createElement('div');
    whole.innerHTML = render.linkifyTags(render.renderMarkdown(text));
    const shown = [...body.children].filter((child) => child.classList.contains('markdown-part'))
      .map((part) => part.innerHTML).join('');
    expect(shown).toBe(whole.innerHTML);
    drawing.stop();
  },
);
