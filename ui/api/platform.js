// The page's one client of the native half.
//
// Exports:
//   platform        openDocument, keepOpenedText, forgetKeptText, saveDocument, saveDocumentAs, getLastOpenedFile, saveLastOpenedFile,
//                   getRecentFiles, addRecentFile, processWithAI, getAIConfig, setAIConfig,
//                   onFileNew, onFileOpenRequest, onFileSaveRequest, onFileSaveAsRequest,
//                   onDarkModeToggle, onShowSettings, onToggleSidebar, openExternalLink, pageReload
//   hasBackend()    whether the page runs inside the program (the transport global is present)
//   BUILT_IN_AI_CONFIG   the AI settings used when the native side gives none
//
// Outside the program (an ordinary browser) every method still works: commands yield null after a
// console warning, dialogs and opening yield null, subscriptions do nothing. Nothing is caught:
// a rejected command rejects the method with the same value and skips the steps after it.
// The bindings are loaded on first use, so they are not part of the start-up script.

import { textOf } from './textChunks.js';
// The one list of providers; the native half compiles the same file in.
import PROVIDERS from '../../config/providers.json';

const DOCUMENT_FILTER = { name: 'JSON', extensions: ['json'] };

export const BUILT_IN_AI_CONFIG = Object.freeze({
  provider: 'openai',
  model: '',
  apiKey: '',
  providers: Object.freeze(PROVIDERS.map((provider) => Object.freeze({ ...provider }))),
});

export function hasBackend() {
  return typeof window !== 'undefined' && Boolean(window.__JOTTIQUE_IPC__);
}

const bindingCache = new Map();
const loadedBindings = new Map();
const bindingLoaders = {
  core: () => import('./bindings/core.js'),
  event: () => import('./bindings/event.js'),
};

function loadBinding(key) {
  let loading = bindingCache.get(key);
  if (!loading) {
    loading = bindingLoaders[key]().then((binding) => {
      loadedBindings.set(key, binding);
      return binding;
    });
    bindingCache.set(key, loading);
  }
  return loading;
}

function invokeCommand(command, args = {}) {
  if (!hasBackend()) {
    console.warn(`[platform] No backend for command: ${command}`);
    return Promise.resolve(null);
  }
  // Once the binding is loaded the call leaves at once: a save then starts
  // before the page redraws for the change it saves, not after.
  const core = loadedBindings.get('core');
  if (!core) return loadBinding('core').then((binding) => binding.invoke(command, args));
  try {
    return Promise.resolve(core.invoke(command, args));
  } catch (error) {
    return Promise.reject(error);
  }
}

async function listenEvent(eventName, handler) {
  if (!hasBackend()) return () => {};
  const events = await loadBinding('event');
  return events.listen(eventName, (event) => handler(event.payload));
}

function isBlank(path) {
  return path === undefined || path === null || path === '';
}

export const platform = {
  async openDocument(path) {
    if (!hasBackend()) return null;
    let chosen = path;
    if (isBlank(chosen)) {
      const dialog = await import('./bindings/dialog.js');
      chosen = await dialog.open({ filters: [DOCUMENT_FILTER] });
      if (isBlank(chosen)) return null;
    }
    // The program lets go of what it kept for the saves of the document before; so does the page.
    platform.forgetKeptText();
    const content = await invokeCommand('open_document', { path: chosen });
    if (content) {
      await platform.saveLastOpenedFile(chosen);
      await platform.addRecentFile(chosen);
    }
    return { content, filePath: chosen };
  },

  /**
   * After a document is opened: lets the program keep the parts of the text it opened that are
   * chunks of the text the first save sends (`opened`: [{chunk, start, end}], see
   * keepAnswerChunks), so that it sends only those that changed. Resolves once the program has
   * answered.
   */
  async keepOpenedText(text, opened) {
    const core = loadedBindings.get('core');
    if (hasBackend() && core) await core.keepAnswerChunks(text, opened);
  },

  /** Forgets the chunks of the saved text the program keeps for the next save (another document is open). */
  forgetKeptText() {
    loadedBindings.get('core')?.forgetKeptChunks();
  },

  async saveDocument(path, content) {
    const answer = await invokeCommand('save_document', { path, content: textOf(content) });
    if (!isBlank(path)) {
      await platform.saveLastOpenedFile(path);
      await platform.addRecentFile(path);
    }
    return answer;
  },

  async saveDocumentAs(content) {
    if (!hasBackend()) return null;
    const dialog = await import('./bindings/dialog.js');
    const path = await dialog.save({ filters: [DOCUMENT_FILTER], defaultPath: 'notes.json' });
    if (isBlank(path)) return null;
    // The dialog asked before replacing a file: what is there is written over, even where another
    // program changed it since this document was opened.
    await invokeCommand('save_document', { path, content: textOf(content), replace: true });
    await platform.saveLastOpenedFile(path);
    await platform.addRecentFile(path);
    return path;
  },

  getLastOpenedFile() {
    return invokeCommand('get_last_opened_file');
  },

  saveLastOpenedFile(path) {
    return invokeCommand('save_last_opened_file', { path });
  },

  async getRecentFiles() {
    const files = await invokeCommand('get_recent_files');
    return files ?? [];
  },

  addRecentFile(path) {
    return invokeCommand('add_recent_file', { path });
  },

  processWithAI(prompt, content, title) {
    return invokeCommand('ai_process', { prompt, content, title });
  },

  async getAIConfig() {
    const config = await invokeCommand('get_ai_config');
    return config || structuredCloneOf(BUILT_IN_AI_CONFIG);
  },

  setAIConfig(config) {
    return invokeCommand('set_ai_config', { config });
  },

  onFileNew(handler) {
    return listenEvent('file-new', handler);
  },

  onFileOpenRequest(handler) {
    return listenEvent('file-open-request', handler);
  },

  onFileSaveRequest(handler) {
    return listenEvent('file-save-request', handler);
  },

  onFileSaveAsRequest(handler) {
    return listenEvent('file-save-as-request', handler);
  },

  onDarkModeToggle(handler) {
    return listenEvent('dark-mode-toggle', handler);
  },

  onShowSettings(handler) {
    return listenEvent('show-settings', handler);
  },

  onToggleSidebar(handler) {
    return listenEvent('toggle-sidebar', handler);
  },

  /**
   * Why the program loaded the page again, or null: 'engine-stopped' when the engine's page process
   * had ended, 'engine-stopped-again' when it ended again soon after that (the last document is then
   * not to be restored).
   */
  pageReload() {
    return (typeof window !== 'undefined' && window.__JOTTIQUE_PAGE_RELOAD__) || null;
  },

  async openExternalLink(url) {
    if (!hasBackend()) {
      window.open(url, '_blank');
      return;
    }
    await loadBinding('core');
    const shell = await import('./bindings/shell.js');
    await shell.open(url);
  },
};

/** A fresh, unfrozen copy, so callers may change what they get. */
function structuredCloneOf(config) {
  return {
    ...config,
    providers: config.providers.map((provider) => ({ ...provider })),
  };
}
