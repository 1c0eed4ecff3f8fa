// Runs work once the page has drawn its next frame, as its own task. Background work chained
// this way takes one turn a frame and leaves the rest of the frame to input, to other tasks
// (back-to-back timers would keep posted messages waiting) and to drawing the next frame. A
// page that draws no frames (hidden) still gets a turn now and then.

const NO_FRAME_MS = 100;

export function afterFrame(run) {
  if (typeof requestAnimationFrame !== 'function') {
    setTimeout(run, 0);
    return;
  }
  let started = false;
  const start = () => {
    if (started) return;
    started = true;
    clearTimeout(fallback);
    setTimeout(run, 0);
  };
  const fallback = setTimeout(start, NO_FRAME_MS);
  requestAnimationFrame(start);
}
