// Timing helpers installed into the running page by bench.mjs (through WebDriver).
// Installs window.__bench; every time is performance.now() of the page unless named "epoch".
//
// "Painted" means: a frame whose animation-frame callback saw the state in the DOM has been
// rendered; the time is taken in a task posted from that callback, which runs after the frame.

(() => {
  if (window.__bench) return;

  const bench = { arrivals: {}, keydown: null };

  // Stamps when the answer of a command reaches the page (the transport's reply promise).
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.jottique;
  if (channel) {
    const post = channel.postMessage;
    channel.postMessage = function postMessage(message) {
      const sent = post.call(channel, message);
      const cmd = message && message.cmd;
      if (sent && typeof sent.then === 'function') {
        sent.then(() => {
          bench.arrivals[cmd] = performance.now();
        }, () => {});
      }
      return sent;
    };
  }

  function afterFrame() {
    return new Promise((resolve) => {
      requestAnimationFrame(() => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => resolve(performance.now());
        ch.port2.postMessage(null);
      });
    });
  }

  /** Resolves with the time after the first frame painted in which ready() holds. */
  bench.paintedWhen = (ready, timeoutMs = 60000) =>
    new Promise((resolve, reject) => {
      const started = performance.now();
      const tick = () => {
        let ok = false;
        try {
          ok = ready();
        } catch (error) {
          reject(String(error));
          return;
        }
        if (ok) {
          const ch = new MessageChannel();
          ch.port1.onmessage = () => resolve(performance.now());
          ch.port2.postMessage(null);
          return;
        }
        if (performance.now() - started > timeoutMs) {
          reject('timed out waiting for a painted state');
          return;
        }
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });

  bench.view = () => document.querySelector('.document-view');

  /** The count shown by "All Notes": the number of listed notes. */
  bench.listedCount = () => {
    const button = [...document.querySelectorAll('.sidebar-nav .nav-btn')].find((b) =>
      b.textContent.includes('All Notes'));
    const count = button && button.querySelector('.count');
    return count ? Number(count.textContent.trim()) : -1;
  };

  function cardBodyDrawn(card) {
    const body = card.querySelector('.markdown-body[role="region"]');
    return !!body && body.firstChild !== null;
  }

  /** The note cards that intersect the visible part of the note list. */
  bench.visibleCards = () => {
    const view = bench.view();
    if (!view) return [];
    const box = view.getBoundingClientRect();
    const cards = view.children;
    // Binary search for the first card whose bottom is below the top of the list.
    let low = 0;
    let high = cards.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (cards[mid].getBoundingClientRect().bottom <= box.top) low = mid + 1;
      else high = mid;
    }
    const visible = [];
    for (let i = low; i < cards.length; i += 1) {
      const rect = cards[i].getBoundingClientRect();
      if (rect.top >= box.bottom) break;
      if (cards[i].classList.contains('note-card')) visible.push(cards[i]);
    }
    return visible;
  };

  /** Every card on screen shows its rendered body. */
  bench.screenDrawn = () => {
    const cards = bench.visibleCards();
    return cards.length > 0 && cards.every(cardBodyDrawn);
  };

  /** Waits until frames come at the display's pace again (the page has nothing left to do). */
  bench.settle = async (quietFrames = 12, limitMs = 5000) => {
    const started = performance.now();
    let last = await afterFrame();
    let quiet = 0;
    while (quiet < quietFrames && performance.now() - started < limitMs) {
      const now = await afterFrame();
      quiet = now - last < 34 ? quiet + 1 : 0;
      last = now;
    }
    return performance.now() - started;
  };

  /** The body of the card of note `id`, when drawn. */
  bench.cardBody = (id) => document.getElementById(`section-${id}`)?.querySelector('.markdown-body[role="region"]') ?? null;

  /**
   * Whether the body of note `id` is drawn: when all of it is in the page, its last paragraph
   * `last` is; when only its parts near the view are (gaps stand in for the others), the whole
   * text is lexed and cut into parts (the body is no longer busy) and the parts near the view
   * are made and in.
   */
  bench.bodyDrawnTo = (id, last) => {
    const body = bench.cardBody(id);
    if (!body?.firstChild) return false;
    if (body.querySelector(':scope > .markdown-gap')) {
      return !body.hasAttribute('aria-busy') && body.querySelector(':scope > .markdown-part') !== null;
    }
    return body.lastElementChild?.textContent.includes(last) ?? false;
  };

  function lastMarkDetail(name) {
    const marks = performance.getEntriesByName(name);
    return marks.length > 0 ? marks[marks.length - 1].detail ?? null : null;
  }

  /** Where drawing the last long body spent its time until it was drawn (its performance mark). */
  bench.bodyProfile = () => lastMarkDetail('jottique-body-drawn');

  /** The same once every part of it was made (null until then). */
  bench.bodyMadeProfile = () => lastMarkDetail('jottique-body-made');

  /**
   * Records the time between frames until stopped: how long the page could not draw (or answer
   * a key) at a time. stop() gives { longest, over50, frames }.
   */
  bench.watchFrames = () => {
    let last = performance.now();
    let longest = 0;
    let over50 = 0;
    let frames = 0;
    let running = true;
    // Gaps over 50 ms: [start, length].
    const long = [];
    const tick = () => {
      if (!running) return;
      const now = performance.now();
      longest = Math.max(longest, now - last);
      if (now - last > 50) {
        over50 += 1;
        long.push([last, now - last]);
      }
      frames += 1;
      last = now;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    /** `from`: the longest gap starting at or after this time is given as longestFrom. */
    return (from = 0) => {
      running = false;
      const longestFrom = long.filter(([start]) => start >= from).reduce((max, [, length]) => Math.max(max, length), 0);
      return { longest, over50, frames, longestFrom };
    };
  };

  window.addEventListener('keydown', (event) => {
    bench.keydown = performance.now();
  }, true);

  window.__bench = bench;
})();
