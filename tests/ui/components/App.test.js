import { describe, it, expect, vi, beforeEach, afterEach } from 'vitest';
import { render, screen, fireEvent, waitFor, cleanup } from '@testing-library/svelte';
import { get } from 'svelte/store';

const handlers = {};
const subscriptionOrder = [];

vi.mock('../../../ui/api/platform.js', () => {
  const subscribe = (name) =>
    vi.fn(async (handler) => {
      subscriptionOrder.push(name);
      handlers[name] = handler;
      return vi.fn();
    });
  return {
    platform: {
      openDocument: vi.fn(async () => null),
      saveDocument: vi.fn(async () => null),
      saveDocumentAs: vi.fn(async () => null),
      keepOpenedText: vi.fn(async () => null),
      forgetKeptText: vi.fn(),
      getLastOpenedFile: vi.fn(async () => null),
      saveLastOpenedFile: vi.fn(async () => null),
      pageReload: vi.fn(() => null),
      getRecentFiles: vi.fn(async () => []),
      processWithAI: vi.fn(async () => null),
      getAIConfig: vi.fn(async () => ({ provider: 'openai', model: '', apiKey: '', providers: [] })),
      setAIConfig: vi.fn(async () => null),
      openExternalLink: vi.fn(async () => {}),
      onFileNew: subscribe('file-new'),
      onFileOpenRequest: subscribe('file-open-request'),
      onFileSaveRequest: subscribe('file-save-request'),
      onFileSaveAsRequest: subscribe('file-save-as-request'),
      onDarkModeToggle: subscribe('dark-mode-toggle'),
      onShowSettings: subscribe('show-settings'),
      onToggleSidebar: subscribe('toggle-sidebar'),
    },
  };
});

import { platform } from '../../../ui/api/platform.js';
import { TextChunks } from '../../../ui/api/textChunks.js';
import { documentStore } from '../../../ui/stores/document.js';
import { selectedTag } from '../../../ui/stores/tags.js';
import { darkMode, showSettings, showCompose, editingSection, isProcessing } from '../../../ui/stores/ui.js';
import App from '../../../ui/App.svelte';

// Rendering Markdown with automatic highlighting is slow on a busy machine.
vi.setConfig({ testTimeout: 20000 });

const DOC = JSON.stringify({
  version: '1.0',
  sections: [
    { id: 'one', title: 'First', content: 'Alpha #work', tags: ['#work'], timestamp: '01.03.2026 - 10:00' },
    { id: 'two', title: 'Second', content: 'Beta', tags: [], timestamp: '02.03.2026 - 10:00' },
  ],
});

async function startApp() {
  render(App);
  await waitFor(() => expect(subscriptionOrder).toHaveLength(7));
}

async function composeAndAdd(body, { useAI = false } = {}) {
  await fireEvent.click(screen.getByRole('button', { name: 'New note' }));
  const field = screen.getByPlaceholderText('Write your note... (Markdown supported)');
  await fireEvent.input(field, { target: { value: body } });
  if (useAI) await fireEvent.click(screen.getByRole('checkbox'));
  await fireEvent.click(screen.getByRole('button', { name: 'Add Note' }));
}

describe('App', () => {
  let alertSpy;

  beforeEach(() => {
    vi.clearAllMocks();
    subscriptionOrder.length = 0;
    for (const key of Object.keys(handlers)) delete handlers[key];
    documentStore.reset();
    documentStore.filterText.set('');
    selectedTag.set(null);
    showCompose.set(false);
    showSettings.set(false);
    editingSection.set(null);
    isProcessing.set(false);
    localStorage.clear();
    darkMode.set(false);
    alertSpy = vi.fn();
    vi.stubGlobal('alert', alertSpy);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });

  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('restores the last document at start, then subscribes to the seven events in order', async () => {
    platform.getLastOpenedFile.mockResolvedValue('/docs/notes.json');
    platform.openDocument.mockResolvedValue({ content: DOC, filePath: '/docs/notes.json' });
    platform.getRecentFiles.mockResolvedValue(['/docs/notes.json']);
    await startApp();

    expect(platform.openDocument).toHaveBeenCalledWith('/docs/notes.json');
    expect(platform.getRecentFiles).toHaveBeenCalledTimes(2);
    expect(get(documentStore.filePath)).toBe('/docs/notes.json');
    expect(subscriptionOrder).toEqual([
      'file-new', 'file-open-request', 'file-save-request', 'file-save-as-request',
      'dark-mode-toggle', 'show-settings', 'toggle-sidebar',
    ]);
    // Newest first.
    expect([...document.querySelectorAll('.note-card h2')].map((h) => h.textContent)).toEqual(['Second', 'First']);
  });

  it('hands on the chunks of the saved text found in the text the document was opened from', async () => {
    const opened = JSON.stringify(JSON.parse(DOC), null, 2);
    platform.getLastOpenedFile.mockResolvedValue('/docs/notes.json');
    platform.openDocument.mockResolvedValue({ content: opened, filePath: '/docs/notes.json' });
    await startApp();
    await waitFor(() => expect(platform.keepOpenedText).toHaveBeenCalledOnce());
    const [text, found] = platform.keepOpenedText.mock.calls[0];
    expect(text).toBe(opened);
    expect(found.map(({ chunk }) => chunk)).toEqual(documentStore.toJSONChunks());
    expect(found.at(-1).end).toBe(opened.length);
  });

  it('draws a restored document\'s cards, with their Markdown, by the end of the start', async () => {
    const bodies = ['**Bold** one', 'A `code` span', '- an item'];
    const sections = bodies.map((content, i) => ({ id: `n${i}`, title: `Note ${i}`, content, tags: [], timestamp: '' }));
    platform.getLastOpenedFile.mockResolvedValue('/docs/notes.json');
    platform.openDocument.mockResolvedValue({ content: JSON.stringify({ version: '1.0', sections }), filePath: '/docs/notes.json' });
    await startApp();

    // The note list (and the Markdown stack with it) came with the document, not after it.
    expect(document.querySelector('.empty-state')).toBeNull();
    expect(document.querySelectorAll('.note-card')).toHaveLength(3);
    await waitFor(() => {
      const html = [...document.querySelectorAll('.note-card .markdown-body')].map((body) => body.innerHTML);
      expect(html).toHaveLength(3);
      expect(html.join('')).toContain('<strong>Bold</strong>');
      expect(html.join('')).toContain('<code>code</code>');
      expect(html.join('')).toContain('<li>an item</li>');
    });
  });

  it('starts empty with the empty state when nothing is remembered', async () => {
    await startApp();
    expect(screen.getByText('No notes yet')).toBeTruthy();
    await fireEvent.click(document.querySelector('.create-btn'));
    expect(document.querySelector('.compose-panel')).not.toBeNull();
  });

  it('keeps starting when the restore fails, says so, and does not try that file at the next start', async () => {
    platform.getLastOpenedFile.mockResolvedValue('/docs/gone.json');
    platform.openDocument.mockRejectedValue('Failed to read file: Permission denied (os error 13)');
    await startApp();
    expect(console.warn).toHaveBeenCalledWith('Could not restore last file:', 'Failed to read file: Permission denied (os error 13)');
    expect(alertSpy).toHaveBeenCalledWith('Error: Failed to read file: Permission denied (os error 13)');
    expect(platform.saveLastOpenedFile).toHaveBeenCalledWith('');
  });

  it('reports a damaged last document at start, shows the empty state and keeps it as the last one', async () => {
    platform.getLastOpenedFile.mockResolvedValue('/docs/notes.json');
    platform.openDocument.mockResolvedValue({ content: DOC.slice(0, 40), filePath: '/docs/notes.json' });
    await startApp();
    expect(alertSpy).toHaveBeenCalledWith(
      'Error: The document /docs/notes.json is damaged: not valid JSON at line 1, column 41 (the text ends too early). ' +
        'The file was not changed.',
    );
    expect(screen.getByText('No notes yet')).toBeTruthy();
    expect(get(documentStore.filePath)).toBe('');
    expect(platform.saveLastOpenedFile).not.toHaveBeenCalled();
    expect(platform.saveDocument).not.toHaveBeenCalled();
  });

  it('keeps the remembered file when it cannot even be asked for', async () => {
    platform.getLastOpenedFile.mockRejectedValueOnce('Failed to read last opened: Input/output error (os error 5)');
    await startApp();
    expect(alertSpy).toHaveBeenCalledWith('Error: Failed to read last opened: Input/output error (os error 5)');
    expect(platform.saveLastOpenedFile).not.toHaveBeenCalled();
  });

  describe('loaded again after the engine stopped', () => {
    it('says so and restores the last document', async () => {
      platform.pageReload.mockReturnValueOnce('engine-stopped');
      platform.getLastOpenedFile.mockResolvedValueOnce('/docs/notes.json');
      platform.openDocument.mockResolvedValueOnce({ content: DOC, filePath: '/docs/notes.json' });
      await startApp();
      expect(alertSpy.mock.calls).toEqual([
        ['The window stopped working and was reloaded. Your last saved document was opened again.'],
      ]);
      expect(get(documentStore.filePath)).toBe('/docs/notes.json');
      expect(platform.saveLastOpenedFile).not.toHaveBeenCalled();
    });

    it('a second time soon after: says so, leaves the last document closed and forgets it', async () => {
      platform.pageReload.mockReturnValueOnce('engine-stopped-again');
      platform.getLastOpenedFile.mockResolvedValueOnce('/docs/notes.json');
      await startApp();
      expect(alertSpy.mock.calls).toEqual([
        ['The window stopped working again right after reloading, so your last document was not opened this time.'],
      ]);
      expect(platform.openDocument).not.toHaveBeenCalled();
      expect(platform.saveLastOpenedFile).toHaveBeenCalledWith('');
      expect(get(documentStore.filePath)).toBe('');
      expect(screen.getByText('No notes yet')).toBeTruthy();
    });
  });

  it('adds a note to an untitled document through the save dialog', async () => {
    platform.saveDocumentAs.mockResolvedValue('/docs/notes.json');
    await startApp();
    await composeAndAdd('  Hello #idea  ');

    await waitFor(() => expect(document.querySelector('.compose-panel')).toBeNull());
    const text = new TextChunks(platform.saveDocumentAs.mock.calls[0][0]).toString();
    expect(text).toBe(documentStore.toJSON());
    expect(JSON.parse(text).sections[0]).toMatchObject({ content: 'Hello #idea', tags: ['#idea'] });
    expect(get(documentStore.filePath)).toBe('/docs/notes.json');
    expect(get(isProcessing)).toBe(false);
  });

  it('closes the panel and reports it when the save after adding fails', async () => {
    platform.saveDocumentAs.mockRejectedValue('Failed to write file: No space left on device (os error 28)');
    await startApp();
    await composeAndAdd('Keep me');

    await waitFor(() => expect(alertSpy).toHaveBeenCalledWith('Error: Failed to write file: No space left on device (os error 28)'));
    expect(document.querySelector('.compose-panel')).toBeNull();
    expect(get(documentStore).sections).toHaveLength(1);
  });

  it.each([
    {
      name: 'takes the AI answer as title and body of the new note',
      answer: () => {
        platform.processWithAI.mockResolvedValue({ title: 'AI title', response: 'AI body' });
        platform.saveDocumentAs.mockResolvedValue('/docs/n.json');
      },
      outcome: async () => {
        await waitFor(() => expect(document.querySelector('.compose-panel')).toBeNull());
        expect(platform.processWithAI).toHaveBeenCalledWith('', 'raw', '');
        expect(get(documentStore).sections[0]).toMatchObject({ title: 'AI title', content: 'AI body' });
      },
    },
    {
      name: 'reports a failed AI step and adds nothing',
      answer: () => platform.processWithAI.mockRejectedValue('No API key configured. Open Settings to add one.'),
      outcome: async () => {
        await waitFor(() => expect(alertSpy).toHaveBeenCalledWith('Error: No API key configured. Open Settings to add one.'));
        expect(get(documentStore).sections).toHaveLength(0);
        expect(document.querySelector('.compose-panel')).not.toBeNull();
      },
    },
  ])('with "Enhance with AI": $name', async ({ answer, outcome }) => {
    answer();
    await startApp();
    await composeAndAdd('raw', { useAI: true });
    await outcome();
  });

  describe('with a saved document', () => {
    beforeEach(async () => {
      platform.getLastOpenedFile.mockResolvedValue('/docs/notes.json');
      platform.openDocument.mockResolvedValue({ content: DOC, filePath: '/docs/notes.json' });
      await startApp();
    });

    it('edits a note in place and saves to its path', async () => {
      const card = document.getElementById('section-one');
      await fireEvent.click(card.querySelector('.edit-btn'));
      const title = document.querySelector('#section-one .edit-title');
      await fireEvent.input(title, { target: { value: 'Renamed' } });
      await fireEvent.keyDown(title, { key: 'Enter', ctrlKey: true });

      await waitFor(() => expect(platform.saveDocument).toHaveBeenCalledOnce());
      expect(platform.saveDocument).toHaveBeenCalledWith('/docs/notes.json', documentStore.toJSONChunks());
      expect(document.querySelector('#section-one h2').textContent).toBe('Renamed');
      expect([...document.querySelectorAll('.toc-item')].map((i) => i.textContent)).toContain('Renamed');
    });

    it.each([
      ['Ctrl+Enter saves it', { key: 'Enter', ctrlKey: true }],
      ['Escape cancels it', { key: 'Escape' }],
    ])('the focus goes to the note\'s card when the editor it was in closes (%s)', async (_, key) => {
      await fireEvent.click(document.querySelector('#section-one .edit-btn'));
      const title = document.querySelector('#section-one .edit-title');
      expect(document.activeElement).toBe(title);
      await fireEvent.keyDown(title, key);
      await waitFor(() => expect(document.activeElement).toBe(document.querySelector('#section-one.note-card')));
    });

    it('deletes with two clicks, offers undo, and restores', async () => {
      const button = document.querySelector('#section-one .delete-btn');
      await fireEvent.click(button);
      await fireEvent.click(button);
      expect(document.getElementById('section-one')).toBeNull();
      expect(platform.saveDocument).toHaveBeenCalledTimes(1);

      await fireEvent.click(screen.getByTitle('Undo delete'));
      expect(document.getElementById('section-one')).not.toBeNull();
      expect(platform.saveDocument).toHaveBeenCalledTimes(2);
      expect(screen.queryByTitle('Undo delete')).toBeNull();
    });

    // Each save waits for the one before: a slow or refused save is never overtaken, and the
    // changes made meanwhile go in one save after it, with the document as it is then.
    it('saves in the order the changes were made', async () => {
      let finishFirst;
      platform.saveDocument.mockImplementationOnce(() => new Promise((resolve) => { finishFirst = resolve; }));
      const deleteNote = async (id) => {
        const button = document.querySelector(`#section-${id} .delete-btn`);
        await fireEvent.click(button);
        await fireEvent.click(button);
      };
      await deleteNote('one');
      expect(platform.saveDocument).toHaveBeenCalledTimes(1);
      await deleteNote('two');
      await fireEvent.click(screen.getByTitle('Undo delete'));
      expect(platform.saveDocument).toHaveBeenCalledTimes(1);

      finishFirst(null);
      await waitFor(() => expect(platform.saveDocument).toHaveBeenCalledTimes(2));
      const [path, chunks] = platform.saveDocument.mock.calls[1];
      expect(path).toBe('/docs/notes.json');
      expect(JSON.parse(new TextChunks(chunks).toString()).sections.map((section) => section.id)).toEqual(['two']);
      // The undo went into that save: none after it.
      await platform.saveDocument.mock.results[1].value;
      await Promise.resolve();
      expect(platform.saveDocument).toHaveBeenCalledTimes(2);
    });

    it('saves a change made while Save As completes after it, to the new file', async () => {
      let finishSaveAs;
      platform.saveDocumentAs.mockImplementationOnce(() => new Promise((resolve) => { finishSaveAs = resolve; }));
      const savingAs = handlers['file-save-as-request']('');
      await waitFor(() => expect(platform.saveDocumentAs).toHaveBeenCalledOnce());
      const button = document.querySelector('#section-one .delete-btn');
      await fireEvent.click(button);
      await fireEvent.click(button);
      expect(platform.saveDocument).not.toHaveBeenCalled();

      finishSaveAs('/docs/new.json');
      await savingAs;
      await waitFor(() => expect(platform.saveDocument).toHaveBeenCalledOnce());
      expect(platform.saveDocument.mock.calls[0][0]).toBe('/docs/new.json');
      expect(get(documentStore.filePath)).toBe('/docs/new.json');
    });

    it('reports a failed save after a delete', async () => {
      platform.saveDocument.mockRejectedValue('Failed to write file: Read-only file system (os error 30)');
      const button = document.querySelector('#section-two .delete-btn');
      await fireEvent.click(button);
      await fireEvent.click(button);
      await waitFor(() => expect(alertSpy).toHaveBeenCalledWith('Error: Failed to write file: Read-only file system (os error 30)'));
    });

    it('shows an empty list without the empty state when the search matches nothing', async () => {
      await fireEvent.input(screen.getByPlaceholderText('Search notes...'), { target: { value: 'zzz' } });
      expect(document.querySelectorAll('.note-card')).toHaveLength(0);
      expect(screen.queryByText('No notes yet')).toBeNull();
    });

    it('filters by the tag chosen in the sidebar', async () => {
      await fireEvent.click(screen.getByRole('button', { name: /^Tags/ }));
      await fireEvent.click(document.querySelector('.tag-btn'));
      expect([...document.querySelectorAll('.note-card h2')].map((h) => h.textContent)).toEqual(['First']);
    });

    it('flips the sort order', async () => {
      await fireEvent.click(screen.getByRole('button', { name: 'Sort notes' }));
      expect([...document.querySelectorAll('.note-card h2')].map((h) => h.textContent)).toEqual(['First', 'Second']);
    });

    it('answers the menu events', async () => {
      await handlers['dark-mode-toggle']('');
      await waitFor(() => expect(document.body.classList.contains('dark-mode')).toBe(true));
      expect(localStorage.getItem('jottique-dark-mode')).toBe('true');

      await handlers['toggle-sidebar']('');
      await waitFor(() => expect(document.querySelector('.sidebar')).toBeNull());
      await handlers['toggle-sidebar']('');
      await waitFor(() => expect(document.querySelector('.sidebar')).not.toBeNull());

      await handlers['file-save-request']('');
      expect(platform.saveDocument).toHaveBeenCalledWith('/docs/notes.json', documentStore.toJSONChunks());

      await handlers['show-settings']('');
      await waitFor(() => expect(document.querySelector('.modal-backdrop')).not.toBeNull());

      await handlers['file-new']('');
      await waitFor(() => expect(screen.getByText('No notes yet')).toBeTruthy());
      expect(platform.forgetKeptText).toHaveBeenCalled();
      expect(get(documentStore.filePath)).toBe('');
    });

    it('keeps an open editor and an armed delete with their sections when the document is opened again', async () => {
      await fireEvent.click(document.querySelector('#section-one .edit-btn'));
      const title = document.querySelector('#section-one .edit-title');
      await fireEvent.input(title, { target: { value: 'Typed, not saved' } });
      const armed = document.querySelector('#section-two .delete-btn');
      await fireEvent.click(armed);

      platform.openDocument.mockResolvedValueOnce({ content: DOC, filePath: '/docs/notes.json' });
      await handlers['file-open-request']('');
      await waitFor(() => expect(platform.getRecentFiles).toHaveBeenCalledTimes(3));

      expect(document.querySelector('#section-one .edit-title')).toBe(title);
      expect(title.value).toBe('Typed, not saved');
      expect(document.querySelector('#section-two .delete-btn').classList.contains('confirming')).toBe(true);
    });

    it('reports a failed save from the menu', async () => {
      platform.saveDocument.mockRejectedValue('Failed to write file: Permission denied (os error 13)');
      await handlers['file-save-request']('');
      expect(alertSpy).toHaveBeenCalledWith('Error: Failed to write file: Permission denied (os error 13)');
    });

    it('opens a document from the dialog and reports a failed open', async () => {
      platform.openDocument.mockResolvedValueOnce({ content: '## Imported\nBody', filePath: '/docs/x.md' });
      await handlers['file-open-request']('');
      await waitFor(() => expect(document.querySelector('.note-card h2').textContent).toBe('Imported'));

      platform.openDocument.mockRejectedValueOnce('Failed to read file: No such file or directory (os error 2)');
      await handlers['file-open-request']('');
      expect(alertSpy).toHaveBeenCalledWith('Error: Failed to read file: No such file or directory (os error 2)');
      expect(document.querySelector('.note-card h2').textContent).toBe('Imported');
    });

    it('reports a damaged document opened from the dialog and keeps the open one', async () => {
      const damaged = { content: '{"version": "1.0", "sections": [{"id": "x", "title": "Half', filePath: '/docs/cut.json' };
      const report = 'Error: The document /docs/cut.json is damaged: not valid JSON at line 1, column 59 ' +
        '(the text ends too early). The file was not changed.';
      platform.openDocument.mockResolvedValueOnce(damaged);
      await handlers['file-open-request']('');
      expect(alertSpy).toHaveBeenCalledWith(report);
      expect([...document.querySelectorAll('.note-card h2')].map((h) => h.textContent).sort()).toEqual(['First', 'Second']);
      expect(get(documentStore.filePath)).toBe('/docs/notes.json');
    });
  });

  it('subscribes each menu event on its own', async () => {
    platform.onFileOpenRequest.mockRejectedValueOnce('Command plugin:event|listen not allowed by ACL');
    render(App);
    await waitFor(() => expect(subscriptionOrder).toHaveLength(6));
    expect(subscriptionOrder).not.toContain('file-open-request');
    expect(subscriptionOrder).toContain('toggle-sidebar');
  });
});
