import { writable } from 'svelte/store';

// Page-wide view state of the application window. Only the App reads or
// writes these; the views receive what they need as properties.

export const DARK_MODE_KEY = 'jottique-dark-mode';

function storage() {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    // Access to storage can throw where it is disabled; act as if there were none.
    return null;
  }
}

function systemPrefersDark() {
  try {
    return typeof window !== 'undefined' && typeof window.matchMedia === 'function'
      && window.matchMedia('(prefers-color-scheme: dark)').matches;
  } catch {
    return false;
  }
}

/**
 * The start value of dark mode: the stored text when there is one (exactly
 * "true" means dark), else the system's colour-scheme preference, read once.
 */
export function initialDarkMode() {
  const store = storage();
  const stored = store ? store.getItem(DARK_MODE_KEY) : null;
  if (stored !== null) return stored === 'true';
  return systemPrefersDark();
}

/** A boolean store that writes every value it is given to local storage. */
export function createDarkModeStore(start = initialDarkMode()) {
  const inner = writable(start);
  let current = start;
  inner.subscribe((v) => { current = v; });

  function persist(value) {
    const store = storage();
    if (store) {
      try {
        store.setItem(DARK_MODE_KEY, String(value));
      } catch {
        // A full or refused storage only loses the remembered theme.
      }
    }
  }

  return {
    subscribe: inner.subscribe,
    set(value) {
      persist(value);
      inner.set(value);
    },
    update(fn) {
      const next = fn(current);
      persist(next);
      inner.set(next);
    },
  };
}

export const darkMode = createDarkModeStore();
export const showSettings = writable(false);
export const showCompose = writable(false);
/** Id of the one section shown as an editor, or null. */
export const editingSection = writable(null);
/** True while a new note is being added (AI step and save). */
export const isProcessing = writable(false);
