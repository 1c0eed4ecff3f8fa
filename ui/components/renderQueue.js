import { flushSync } from 'svelte';
import { afterFrame } from '../markdown/afterFrame.js';

// Runs deferred rendering work in short slices, so that drawing many note
// bodies (syntax highlighting can take long per code block) never blocks the
// page for long. Pieces whose element is on screen go first, then those below
// it, then those above it (which would push the visible content down).

const pending = [];
let scheduled = false;

function rank(element) {
  if (!element?.isConnected) return 3;
  const rect = element.getBoundingClientRect();
  const height = window.innerHeight || document.documentElement.clientHeight;
  if (rect.bottom > 0 && rect.top < height) return 0;
  return rect.top >= height ? 1 : 2;
}

function takeNext() {
  let best = 0;
  let bestRank = Infinity;
  for (let i = 0; i < pending.length; i += 1) {
    const r = rank(pending[i].element);
    if (r < bestRank) {
      best = i;
      bestRank = r;
      if (r === 0) break;
    }
  }
  return pending.splice(best, 1)[0];
}

// A slice takes pieces until this long has passed (one piece can take longer).
const SLICE_MS = 8;

function runNext() {
  scheduled = false;
  const until = performance.now() + SLICE_MS;
  try {
    while (pending.length > 0) {
      takeNext().run();
      // A piece only asks for its drawing; do it now, so the slice's time counts it.
      flushSync();
      if (performance.now() >= until) break;
    }
  } finally {
    if (pending.length > 0) schedule();
  }
}

// A slice runs once a frame has been drawn, one slice a frame (afterFrame.js).
function schedule() {
  if (scheduled) return;
  scheduled = true;
  afterFrame(runNext);
}

/**
 * Runs `run` in a turn after a frame in which no drawing work waits (the least urgent work: it
 * never delays a piece, nor a key press by more than its own few milliseconds); returns a
 * function that cancels it.
 */
export function queueIdle(run) {
  let cancelled = false;
  const attempt = () => {
    if (cancelled) return;
    if (pending.length > 0 || scheduled) afterFrame(attempt);
    else run();
  };
  afterFrame(attempt);
  return () => {
    cancelled = true;
  };
}

/** True while no drawing work is waiting. */
export function renderQueueIdle() {
  return pending.length === 0;
}

/**
 * Queues `run`, drawing for `element`; returns a function that removes it
 * again if it has not run yet.
 */
export function queueRender(run, element = null) {
  const job = { run, element };
  pending.push(job);
  schedule();
  return () => {
    const index = pending.indexOf(job);
    if (index >= 0) pending.splice(index, 1);
  };
}
