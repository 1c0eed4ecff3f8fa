import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { fileURLToPath } from 'node:url';
import { highlightLanguages } from './highlightLanguages.js';

// The web view takes WOFF2: the font packages' WOFF fallbacks are left out of their CSS, so they
// are neither bundled nor compressed into the program.
function woff2Only() {
  return {
    name: 'jottique-woff2-only',
    enforce: 'pre',
    transform(code, id) {
      if (!id.includes('/node_modules/@fontsource/') || !id.endsWith('.css')) return null;
      return { code: code.replace(/,\s*url\([^)]*\.woff\)\s*format\(['"]woff['"]\)/g, ''), map: null };
    },
  };
}

// The page is served from the program's embedded file table: the program's
// build runs Vite with --outDir in its build folder (src/host/gtk/CMakeLists.txt)
// and compresses that output into the binary. A plain `vite build` writes ui/dist.
export default defineConfig({
  plugins: [woff2Only(), svelte(), highlightLanguages()],
  // The language detection worker (markdown/detectionWorker.js) is a module, as the page's scripts.
  worker: { format: 'es' },
  // Component tests need Svelte's browser build, not its server build.
  resolve: process.env.VITEST ? { conditions: ['browser'] } : {},
  clearScreen: false,
  server: { port: 1420, strictPort: true, fs: { allow: ['..'] } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    chunkSizeWarningLimit: 4096,
  },
  test: {
    environment: 'jsdom',
    include: ['../tests/ui/**/*.test.js'],
    setupFiles: ['../tests/ui/languages.setup.js', '../tests/ui/waiting.setup.js'],
    env: { TZ: 'UTC' },
    // The first automatic language detection compiles every grammar, which
    // takes seconds on a busy 2-core machine; no test here is about speed.
    testTimeout: 30000,
    hookTimeout: 60000,
    // Test files live outside ui/, where bare imports would find no node_modules.
    alias: {
      '@testing-library/svelte': fileURLToPath(new URL('./node_modules/@testing-library/svelte', import.meta.url)),
    },
  },
});
