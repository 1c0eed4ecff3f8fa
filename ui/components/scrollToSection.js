import { renderQueueIdle } from './renderQueue.js';

// Scrolls the note list so that a section's card or editor is at its top.
//
// Cards draw their bodies lazily, so cards passed on the way grow after the
// scroll and would push the target away. The target is kept pinned to the top
// until the cards around it are drawn, or the user scrolls on their own.

// An upper bound only; pinning normally ends as soon as the drawing is done.
const PIN_MS = 30000;
const USER_SCROLL_EVENTS = ['wheel', 'mousedown', 'keydown', 'touchstart'];

let cancelPin = null;

export function scrollSectionIntoView(list, id) {
  const target = document.getElementById('section-' + id);
  if (!target) return;
  cancelPin?.();
  target.scrollIntoView({ behavior: 'smooth', block: 'start' });
  if (list && typeof requestAnimationFrame === 'function') cancelPin = pinToTop(list, target);
}

function pinToTop(list, target) {
  const started = performance.now();
  // Never "at rest" on the first frame: the smooth scroll may not have begun.
  let lastTop = Number.NaN;
  let stopped = false;
  // Cards that came near during the last frame queue their drawing only after
  // it, so the queue must stay idle for a couple of frames before we let go.
  let settledFrames = 0;

  const stop = () => {
    stopped = true;
    for (const type of USER_SCROLL_EVENTS) list.removeEventListener(type, stop);
  };
  for (const type of USER_SCROLL_EVENTS) list.addEventListener(type, stop, { passive: true });

  const step = () => {
    if (stopped) return;
    if (!target.isConnected || performance.now() - started > PIN_MS) {
      stop();
      return;
    }
    // Correct only once the smooth scroll has come to rest. Frames can be far
    // apart while bodies are being drawn, so one still frame is enough.
    const resting = list.scrollTop === lastTop;
    lastTop = list.scrollTop;
    if (resting) {
      const offset = target.getBoundingClientRect().top - list.getBoundingClientRect().top;
      const atBottom = list.scrollHeight - list.clientHeight - list.scrollTop <= 1;
      if (Math.abs(offset) > 1 && !(offset > 0 && atBottom)) {
        list.scrollTop += offset;
        lastTop = list.scrollTop;
        settledFrames = 0;
      } else if (renderQueueIdle() && ++settledFrames >= 3) {
        stop();
        return;
      }
    }
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
  return stop;
}
