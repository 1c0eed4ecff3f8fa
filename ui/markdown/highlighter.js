// The highlighting of code blocks, keeping in the page only the grammars it shows.
//
//   highlightCode(code, label, soon)  { html }: the code highlighted as its fence's label names,
//                                     else as automatic detection finds (highlightAuto's markup);
//                                     or { waiting }: what that waits for (the label's grammar, or
//                                     the code's detection), asked for after the next frame. With
//                                     `soon` false a detector that can answer at once is asked.
//   isHighlightReady(waiting)         whether what highlightCode waited for is in now
//   askAgain(waitings)                asks again for what these wait for (a body shown again)
//   onHighlighted(listener)           called (once a frame at most) after grammars or detections
//                                     arrived; returns a function that stops that
//   useDetector(detector)             detection by `detector` in place of the worker:
//                                     { detect(code): promise of the language or null,
//                                       undefined once dropped by forget;
//                                       detectNow?(code): the same at once;
//                                       forget?(): drops every detection asked for }
//   workerDetector(makeWorker, idleMs)  detection in a worker (detectionWorker.js), the codes
//                                     waiting sent together, ended once it has had nothing to do
//                                     for idleMs; makeWorker for tests
//   holdDetections()                  nothing is sent to the worker (nor is it started) until the
//                                     function it returns has been called, and every other hold's
//   forgetDetections()                drops the detections asked for and not done (another document
//                                     opened); the bodies still shown are told, and ask again
//
// Automatic detection highlights the code as every language (some 190 grammars, tens of megabytes
// once compiled), so it runs in a worker, sent every code waiting as one pass and ended soon
// after its last; the page then registers and highlights with the one language detected. A
// labelled block loads its language's grammar (with the ones it embeds) by itself, a small
// script, after the frame that shows it plain.

import hljs from 'highlight.js/lib/core';
import { aliases, needs, loaders } from 'virtual:highlight-languages';
import { afterFrame } from './afterFrame.js';
import { BoundedCache, LONGEST_CACHED_TEXT } from './boundedCache.js';

// The worker is ended after this long without a code to detect: idle, it still holds every
// grammar it compiled (tens of megabytes); the codes of one screen, or of a scroll, come in
// passes closer together than this, and compile the grammars once.
const WORKER_IDLE_MS = 250;

// ---------------------------------------------------------------------------------------------
// Grammars

// Languages registered together with every language they embed.
const complete = new Set();
const loading = new Map();
// What a block with a label waits for: one object a language, so that waits can be compared.
const languageWaits = new Map();

function languageOfLabel(label) {
  return label ? aliases.get(label.toLowerCase()) : undefined;
}

function registeredAll(names) {
  const registered = new Set(hljs.listLanguages());
  return names.every((name) => registered.has(name));
}

function languageReady(name) {
  if (complete.has(name)) return true;
  if (!registeredAll([name, ...needs.get(name)])) return false;
  complete.add(name);
  return true;
}

function loadLanguage(name) {
  if (languageReady(name)) return Promise.resolve();
  let promise = loading.get(name);
  if (promise) return promise;
  const names = [name, ...needs.get(name)];
  promise = Promise.all(names.map((each) => loaders.get(each)())).then(
    (modules) => {
      const registered = new Set(hljs.listLanguages());
      modules.forEach((module, i) => {
        if (!registered.has(names[i])) hljs.registerLanguage(names[i], module.default);
      });
      complete.add(name);
      loading.delete(name);
    },
    (error) => {
      loading.delete(name);  // asked for again by the next block that needs it
      throw error;
    },
  );
  loading.set(name, promise);
  return promise;
}

function languageWait(name) {
  let wait = languageWaits.get(name);
  if (!wait) {
    wait = { language: name };
    languageWaits.set(name, wait);
  }
  return wait;
}

// ---------------------------------------------------------------------------------------------
// Holding detection back while the page draws a long note

// The worker compiling every grammar and detecting would take one of the cores the page draws
// on; codes asked for meanwhile wait, shown plain.
let holds = 0;
const onRelease = new Set();

export function holdDetections() {
  holds += 1;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    holds -= 1;
    if (holds > 0) return;
    const resumes = [...onRelease];
    onRelease.clear();
    for (const resume of resumes) resume();
  };
}

// ---------------------------------------------------------------------------------------------
// Detection

// Detected codes' markup. Large enough for every unlabelled block of a document of 10,000 notes
// seen in one session; codes too long for it are few, and each may hold megabytes.
const detectedMarkup = new BoundedCache(2000);
const longDetections = new Map();
const LONG_DETECTIONS_KEPT = 2;
const detecting = new Set();
// Counts forgetDetections calls: a detection dropped by one no longer stands for its code.
let forgotten = 0;
let detector = null;

function detected(code) {
  return code.length > LONGEST_CACHED_TEXT ? longDetections.get(code) : detectedMarkup.get(code);
}

function rememberDetection(code, value) {
  if (code.length <= LONGEST_CACHED_TEXT) return detectedMarkup.set(code, value);
  if (longDetections.size >= LONG_DETECTIONS_KEPT) longDetections.delete(longDetections.keys().next().value);
  longDetections.set(code, value);
  return value;
}

/** highlightAuto's markup for a code it found to be `language` (null: plain text). */
function markupAs(code, language) {
  return language
    ? hljs.highlight(code, { language, ignoreIllegals: false }).value
    : hljs.highlightAuto(code, []).value;
}

export function useDetector(replacement) {
  detector = replacement;
}

function newDetectionWorker() {
  return new Worker(new URL('./detectionWorker.js', import.meta.url), { type: 'module' });
}

export function workerDetector(makeWorker = newDetectionWorker, idleMs = WORKER_IDLE_MS) {
  let worker = null;
  let idle = null;
  let pause = null;
  let lastId = 0;
  // Every code waiting goes in one pass, the next sent after a pause as long as the last one took: the worker then takes at most half of a
  // core, and leaves the rest to the page (drawing a long note beside it).
  const waiting = [];
  let pass = null;
  const HELD = 'held';
  const SOON = 'soon';
  const stopPause = () => {
    if (pause === HELD) onRelease.delete(resume);
    else clearTimeout(pause);
    pause = null;
  };
  const stopIdle = () => {
    clearTimeout(idle);
    idle = null;
  };
  const endWorker = () => {
    stopIdle();
    worker?.terminate();
    worker = null;
  };
  const end = () => {
    stopPause();
    endWorker();
  };
  const idleSoon = () => {
    if (worker && idle === null) idle = setTimeout(endWorker, idleMs);
  };
  const resume = () => {
    if (pause === HELD) sendNext();
  };
  const sendNext = () => {
    pause = null;
    if (waiting.length === 0) {
      idleSoon();
      return;
    }
    if (holds > 0) {
      pause = HELD;
      onRelease.add(resume);
      return;
    }
    stopIdle();
    if (!startWorker()) return;
    lastId += 1;
    pass = { id: lastId, requests: waiting.splice(0), sent: performance.now() };
    worker.postMessage({ id: pass.id, codes: pass.requests.map((request) => request.code) });
  };
  // Gives whether a worker runs; one that cannot start fails every code asked for.
  const startWorker = () => {
    if (worker) return true;
    try {
      start();
      return true;
    } catch (error) {
      fail(error);
      return false;
    }
  };
  const start = () => {
    worker = makeWorker();
    worker.onmessage = ({ data: { id, languages } }) => {
      if (pass?.id !== id) return;
      const { requests, sent } = pass;
      pass = null;
      requests.forEach((request, i) => request.resolve(languages[i]));
      pause = setTimeout(sendNext, performance.now() - sent);
      if (waiting.length === 0) idleSoon();
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      fail(new Error(`language detection failed: ${event.message ?? 'the worker could not run'}`));
    };
  };
  // Settles every code asked for, with settle(request); gives whether a pass was under way.
  const settleAll = (settle) => {
    const busy = pass !== null;
    for (const each of [...(pass?.requests ?? []), ...waiting]) settle(each);
    pass = null;
    waiting.length = 0;
    return busy;
  };
  // Every code asked for fails with `error`: they are shown plain.
  const fail = (error) => {
    settleAll((each) => each.reject(error));
    end();
  };
  return {
    detect(code) {
      stopIdle();
      return new Promise((resolve, reject) => {
        waiting.push({ code, resolve, reject });
        if (holds === 0 && !startWorker()) return;
        if (pass !== null || pause !== null) return;
        // The codes asked for in the same turn (a screen's) go in one pass.
        pause = SOON;
        queueMicrotask(() => {
          if (pause === SOON) sendNext();
        });
      });
    },
    /**
     * Drops every code asked for (answered undefined). A worker in the middle of a pass is ended
     * (a long code's detection takes seconds); an idle one is kept until its idle time is up.
     */
    forget() {
      if (settleAll((each) => each.resolve(undefined))) {
        end();
        return;
      }
      stopPause();
      idleSoon();
    },
    /** Whether a worker is running. */
    get running() {
      return worker !== null;
    },
  };
}

function detect(code) {
  detector ??= workerDetector();
  const round = forgotten;
  // A worker refused at once (new Worker throws) fails the detection like one that fails later.
  return new Promise((resolve) => resolve(detector.detect(code)))
    .then((language) => (language ? loadLanguage(language).then(() => language) : language))
    .catch((error) => {
      // Shown plain, as before the detection: nothing more can be done for it.
      console.error(error);
      return null;
    })
    .then((language) => {
      // Dropped: the code stays waiting, asked again by a body that still shows it.
      if (language !== undefined) rememberDetection(code, markupAs(code, language));
    })
    .finally(() => {
      // Asked again since it was dropped: that detection stands for the code now.
      if (round !== forgotten) return;
      detecting.delete(code);
      announceSoon();
    });
}

/**
 * Drops the detections asked for and not done: the codes of a document no longer open. A long
 * code's detection highlights all of it once per language (seconds of a core for a pasted
 * log); run for nothing, it would slow the drawing of the document opened next. The bodies
 * still shown (a card kept over the opening of the same notes) are told, and ask again.
 */
export function forgetDetections() {
  forgotten += 1;
  asked = [];
  detecting.clear();
  detector?.forget?.();
  announceSoon();
}

// ---------------------------------------------------------------------------------------------
// Asking, after the frame that shows the blocks plain

let asked = [];
let askScheduled = false;

function ask(wait) {
  asked.push(wait);
  if (askScheduled) return;
  askScheduled = true;
  afterFrame(startAsked);
}

function startAsked() {
  askScheduled = false;
  const waits = asked;
  asked = [];
  for (const wait of waits) {
    // Found meanwhile (by a rendering that answered at once): those waiting are told.
    if (isHighlightReady(wait)) {
      announceSoon();
      continue;
    }
    if (typeof wait === 'string') {
      if (detecting.has(wait)) continue;
      detecting.add(wait);
      detect(wait);
    } else {
      loadLanguage(wait.language).then(announceSoon, (error) => console.error(error));
    }
  }
}

const listeners = new Set();
let announceScheduled = false;

function announceSoon() {
  if (announceScheduled) return;
  announceScheduled = true;
  afterFrame(() => {
    announceScheduled = false;
    for (const listener of listeners) listener();
  });
}

export function onHighlighted(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// ---------------------------------------------------------------------------------------------

export function isHighlightReady(wait) {
  return typeof wait === 'string' ? detected(wait) !== undefined : languageReady(wait.language);
}

export function askAgain(waits) {
  for (const wait of waits) if (!isHighlightReady(wait)) ask(wait);
}

export function highlightCode(code, label, soon) {
  const language = languageOfLabel(label);
  if (language) {
    if (languageReady(language)) return { html: hljs.highlight(code, { language }).value };
    const waiting = languageWait(language);
    ask(waiting);
    return { waiting };
  }
  const known = detected(code);
  if (known !== undefined) return { html: known };
  if (!soon && detector?.detectNow) {
    const found = detector.detectNow(code);
    if (!found || languageReady(found)) return { html: rememberDetection(code, markupAs(code, found)) };
  }
  ask(code);
  return { waiting: code };
}
