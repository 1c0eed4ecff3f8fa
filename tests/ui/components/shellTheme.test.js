import { describe, it, expect, vi, afterEach } from 'vitest';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

// The inline script of the page shell, which sets the theme before the first paint.
const here = typeof __dirname === 'string' ? __dirname : dirname(fileURLToPath(import.meta.url));
const shell = readFileSync(resolve(here, '../../../ui/index.html'), 'utf8');
const inlineScript = [...shell.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]).join('\n');

function runShellScript({ stored, prefersDark, storageThrows = false }) {
  document.body.className = '';
  vi.stubGlobal('matchMedia', vi.fn((query) => ({ matches: prefersDark && query === '(prefers-color-scheme: dark)' })));
  window.matchMedia = globalThis.matchMedia;
  const storage = {
    getItem: vi.fn((key) => {
      if (storageThrows) throw new DOMException('The operation is insecure.', 'SecurityError');
      return key === 'jottique-dark-mode' ? stored : null;
    }),
    setItem: vi.fn(),
    removeItem: vi.fn(),
  };
  new Function('localStorage', inlineScript)(storage);
  return { dark: document.body.classList.contains('dark-mode'), storage };
}

describe('page shell theme script', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    document.body.className = '';
  });

  it.each([
    ['true', false, true],
    ['false', true, false],
    ['yes', true, false],
    [null, true, true],
    [null, false, false],
  ])('stored %j with a dark preference %s paints dark: %s', (stored, prefersDark, expected) => {
    const { dark, storage } = runShellScript({ stored, prefersDark });
    expect(dark).toBe(expected);
    expect(storage.setItem).not.toHaveBeenCalled();
  });

  it('follows the system preference when storage cannot be read, as the page store does', () => {
    expect(runShellScript({ stored: 'false', prefersDark: true, storageThrows: true }).dark).toBe(true);
  });
});
