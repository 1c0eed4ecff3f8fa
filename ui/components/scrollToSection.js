// Scrolls the note list so that a section's card or editor is at its top.
//
// Cards render their bodies lazily, so cards passed on the way may grow while
// the smooth scroll runs and push the target away. Once the scroll has come to
// rest, the position is corrected without animation.

const SETTLE_FRAMES = 6;
const MAX_FRAMES = 180;

export function scrollSectionIntoView(list, id) {
  const target = document.getElementById('section-' + id);
  if (!target) return;
  target.scrollIntoView({ behavior: 'smooth', block: 'start' });
  if (!list || typeof requestAnimationFrame !== 'function') return;

  let lastTop = list.scrollTop;
  let still = 0;
  let frames = 0;
  const step = () => {
    frames += 1;
    if (!target.isConnected || frames > MAX_FRAMES) return;
    if (list.scrollTop === lastTop) still += 1;
    else still = 0;
    lastTop = list.scrollTop;
    if (still < SETTLE_FRAMES) {
      requestAnimationFrame(step);
      return;
    }
    const offset = target.getBoundingClientRect().top - list.getBoundingClientRect().top;
    if (Math.abs(offset) > 2 && list.scrollHeight - list.clientHeight - list.scrollTop > 2) {
      target.scrollIntoView({ behavior: 'instant', block: 'start' });
    }
  };
  requestAnimationFrame(step);
}
