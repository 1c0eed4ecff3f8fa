import { describe, it, expect, vi, beforeEach, afterEach } from 'vitest';
import { get } from 'svelte/store';
import { initialDarkMode, createDarkModeStore, DARK_MODE_KEY } from '../../../ui/stores/ui.js';

function preferDark(dark) {
  vi.stubGlobal('matchMedia', vi.fn((query) => ({ matches: dark && query === '(prefers-color-scheme: dark)' })));
  window.matchMedia = globalThis.matchMedia;
}

describe('dark mode store', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['true', false, true],
    ['false', true, false],
    ['yes', true, false],
    ['', true, false],
    [null, true, true],
    [null, false, false],
  ])('stored %j with a dark preference %s starts %s', (stored, dark, expected) => {
    if (stored !== null) localStorage.setItem(DARK_MODE_KEY, stored);
    preferDark(dark);
    expect(initialDarkMode()).toBe(expected);
  });

  it('does not store a start value taken from the preference', () => {
    preferDark(true);
    const store = createDarkModeStore();
    expect(get(store)).toBe(true);
    expect(localStorage.getItem(DARK_MODE_KEY)).toBeNull();
  });

  it('writes every value it is set to, even an unchanged one', () => {
    const store = createDarkModeStore(false);
    const spy = vi.spyOn(Storage.prototype, 'setItem');
    store.set(false);
    store.update((on) => !on);
    expect(spy.mock.calls).toEqual([[DARK_MODE_KEY, 'false'], [DARK_MODE_KEY, 'true']]);
    expect(get(store)).toBe(true);
  });
});
