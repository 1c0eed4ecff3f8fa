// The page loads the highlighter's languages after its first frame (markdown/render.js); the
// tests render at once, so they get them before they start. A test that wants them late mocks
// the modules with its own highlighter instance.
await import('../../ui/node_modules/highlight.js/es/index.js');
