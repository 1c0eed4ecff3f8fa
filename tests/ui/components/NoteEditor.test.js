import { describe, it, expect, vi, beforeEach, afterEach } from 'vitest';
import { render, screen, fireEvent, waitFor, cleanup } from '@testing-library/svelte';

vi.mock('../../../ui/api/platform.js', () => ({
  platform: { processWithAI: vi.fn() },
}));

import { platform } from '../../../ui/api/platform.js';
import NoteEditor from '../../../ui/components/NoteEditor.svelte';

// Rendering Markdown with automatic highlighting is slow on a busy machine.
vi.setConfig({ testTimeout: 20000 });

const SECTION = { id: 'n1', title: 'Plan', content: 'Body text', tags: ['#work'], timestamp: '05.03.2026 - 14:07' };

function setup(section = SECTION) {
  const onsave = vi.fn();
  const oncancel = vi.fn();
  render(NoteEditor, { section, onsave, oncancel });
  return {
    onsave,
    oncancel,
    title: screen.getByPlaceholderText('Title'),
    body: screen.getByPlaceholderText('Write your note content...'),
  };
}

describe('NoteEditor', () => {
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  beforeEach(() => vi.clearAllMocks());

  it('starts from the section, with the focus in the title', () => {
    const { title, body } = setup();
    expect(document.querySelector('article.note-editor').id).toBe('section-n1');
    expect(title.value).toBe('Plan');
    expect(body.value).toBe('Body text');
    expect(document.activeElement).toBe(title);
    expect([...document.querySelectorAll('.tag-chip')].map((c) => c.firstChild.textContent.trim())).toEqual(['#work']);
  });

  it.each([
    ['Ctrl+Enter in the title', 'title', { ctrlKey: true }],
    ['Cmd+Enter in the body', 'body', { metaKey: true }],
    ['Ctrl+Shift+Enter in the body', 'body', { ctrlKey: true, shiftKey: true }],
  ])('%s saves the working copy untrimmed', async (_, field, modifiers) => {
    const fields = setup();
    await fireEvent.input(fields.title, { target: { value: '  ' } });
    await fireEvent.input(fields.body, { target: { value: '  spaced  ' } });
    const event = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true, ...modifiers });
    fields[field].dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(fields.onsave).toHaveBeenCalledExactlyOnceWith({ id: 'n1', title: '  ', content: '  spaced  ', tags: ['#work'] });
  });

  it('plain Enter does not save', async () => {
    const { body, onsave } = setup();
    await fireEvent.keyDown(body, { key: 'Enter' });
    expect(onsave).not.toHaveBeenCalled();
  });

  it('Escape cancels', async () => {
    const { title, oncancel, onsave } = setup();
    await fireEvent.keyDown(title, { key: 'Escape' });
    expect(oncancel).toHaveBeenCalledOnce();
    expect(onsave).not.toHaveBeenCalled();
  });

  it('sends the tags changed in the tag input', async () => {
    const { onsave } = setup();
    await fireEvent.click(screen.getByRole('button', { name: 'Remove tag #work' }));
    await fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(onsave).toHaveBeenCalledWith({ id: 'n1', title: 'Plan', content: 'Body text', tags: [] });
  });

  it('applies an AI answer without saving it', async () => {
    platform.processWithAI.mockResolvedValue({ title: 'Better', response: 'Improved body' });
    const { title, body, onsave } = setup({ ...SECTION, title: '   ' });
    await fireEvent.click(screen.getByRole('button', { name: /Enhance with AI/ }));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('AI enhancement applied — review and save'));
    // A blank title is sent as no title at all.
    expect(platform.processWithAI).toHaveBeenCalledWith('', 'Body text', undefined);
    expect(title.value).toBe('Better');
    expect(body.value).toBe('Improved body');
    expect(screen.getByRole('status').classList.contains('ai-error')).toBe(false);
    expect(onsave).not.toHaveBeenCalled();
  });

  it.each([
    ['no answer', () => Promise.resolve(null), 'AI is not available — check Settings'],
    ['an empty response', () => Promise.resolve({ title: 'x', response: '' }), 'AI is not available — check Settings'],
    ['an error text', () => Promise.reject('No API key configured. Open Settings to add one.'), 'No API key configured. Open Settings to add one.'],
    ['an Error', () => Promise.reject(new Error('boom')), 'boom'],
    ['an odd failure', () => Promise.reject({}), 'Unknown error'],
  ])('reports %s in the status line and keeps the fields', async (_, answer, message) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    platform.processWithAI.mockImplementation(answer);
    const { title, body } = setup();
    await fireEvent.click(screen.getByRole('button', { name: /Enhance with AI/ }));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(message));
    expect(screen.getByRole('status').classList.contains('ai-error')).toBe(true);
    expect(title.value).toBe('Plan');
    expect(body.value).toBe('Body text');
  });

  it('while enhancing, disables fields and buttons and ignores the shortcuts', async () => {
    let finish;
    platform.processWithAI.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    const { title, body, onsave, oncancel } = setup();
    await fireEvent.click(screen.getByRole('button', { name: /Enhance with AI/ }));

    expect(document.querySelector('.enhance-spinner')).not.toBeNull();
    expect(document.querySelector('.enhance-btn').textContent).toContain('Enhancing…');
    expect(title.disabled && body.disabled).toBe(true);
    for (const button of document.querySelectorAll('.edit-actions button')) expect(button.disabled).toBe(true);

    await fireEvent.keyDown(title, { key: 'Enter', ctrlKey: true });
    await fireEvent.keyDown(title, { key: 'Escape' });
    expect(onsave).not.toHaveBeenCalled();
    expect(oncancel).not.toHaveBeenCalled();

    finish({ title: '', response: 'New' });
    await waitFor(() => expect(body.disabled).toBe(false));
    expect(title.value).toBe('Plan');
  });

  it('does nothing for a blank body', async () => {
    const { body } = setup();
    await fireEvent.input(body, { target: { value: '  \n ' } });
    await fireEvent.click(screen.getByRole('button', { name: /Enhance with AI/ }));
    expect(platform.processWithAI).not.toHaveBeenCalled();
  });
});
