// Defers work on note cards until they come near the visible part of the note
// list. One observer per scrolling list is shared by all of its cards.

const MARGIN = '1200px 0px';
const observers = new WeakMap();
let viewportObserver = null;
const callbacks = new WeakMap();

function handleEntries(entries, observer) {
  for (const entry of entries) {
    if (!entry.isIntersecting) continue;
    const callback = callbacks.get(entry.target);
    observer.unobserve(entry.target);
    callbacks.delete(entry.target);
    callback?.();
  }
}

function observerFor(root) {
  if (!root) {
    viewportObserver ??= new IntersectionObserver(handleEntries, { rootMargin: MARGIN });
    return viewportObserver;
  }
  let observer = observers.get(root);
  if (!observer) {
    observer = new IntersectionObserver(handleEntries, { root, rootMargin: MARGIN });
    observers.set(root, observer);
  }
  return observer;
}

/**
 * Calls `callback` once, when `element` first comes within a screenful or so of
 * its scrolling list. Without IntersectionObserver it is called at once.
 * Returns a function that cancels the wait.
 */
export function whenNearViewport(element, callback) {
  if (typeof IntersectionObserver === 'undefined') {
    callback();
    return () => {};
  }
  const root = element.closest('.document-view');
  const observer = observerFor(root);
  callbacks.set(element, callback);
  observer.observe(element);
  return () => {
    callbacks.delete(element);
    observer.unobserve(element);
  };
}

/** A plausible rendered height in pixels for a Markdown body not drawn yet. */
export function estimateBodyHeight(markdown) {
  if (!markdown) return 0;
  const CHARS_PER_ROW = 95;
  const ROW = 25;
  const CODE_ROW = 21;
  let height = 0;
  let inCode = false;
  for (const line of String(markdown).split('\n')) {
    if (line.trimStart().startsWith('```')) {
      // A fence opens or closes a block with its own padding.
      height += inCode ? 24 : 40;
      inCode = !inCode;
      continue;
    }
    if (inCode) {
      height += CODE_ROW;
    } else if (line.trim() === '') {
      height += 10;
    } else {
      height += Math.max(1, Math.ceil(line.length / CHARS_PER_ROW)) * ROW;
    }
  }
  return Math.min(Math.round(height), 20000);
}
