// The page loads a language's grammar when a block needs it and detects languages in a worker
// (markdown/highlighter.js). The tests render at once: every grammar is in the page before they
// start, and detection is asked of the page's own full highlighter, at once where a rendering
// answers at once, else after a timer. A test about the grammars or the worker themselves mocks
// the modules with a highlighter instance of its own.
const { default: hljs } = await import('../../ui/node_modules/highlight.js/es/index.js');
const { useDetector } = await import('../../ui/markdown/highlighter.js');

const detectNow = (code) => hljs.highlightAuto(code).language ?? null;
useDetector({
  detectNow,
  detect: (code) => new Promise((resolve) => setTimeout(() => resolve(detectNow(code)), 0)),
});
