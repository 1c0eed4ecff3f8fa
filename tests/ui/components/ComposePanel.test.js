import { describe, it, expect, vi, afterEach } from 'vitest';
import { render, screen, fireEvent, cleanup } from '@testing-library/svelte';
import ComposePanel from '../../../ui/components/ComposePanel.svelte';

// Mounting components is slow on a busy machine.
vi.setConfig({ testTimeout: 20000 });

function setup(props = {}) {
  const onsubmit = vi.fn();
  const oncancel = vi.fn();
  const view = render(ComposePanel, { onsubmit, oncancel, ...props });
  return {
    view,
    onsubmit,
    oncancel,
    title: screen.getByPlaceholderText('Title (optional)'),
    body: screen.getByPlaceholderText('Write your note... (Markdown supported)'),
    addButton: document.querySelector('.btn-primary'),
  };
}

function shortcut(target, modifiers = { ctrlKey: true, shiftKey: true }) {
  const event = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true, ...modifiers });
  target.dispatchEvent(event);
  return event;
}

describe('ComposePanel', () => {
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  it('puts the focus in the body', () => {
    const { body } = setup();
    expect(document.activeElement).toBe(body);
  });

  it.each(['', '   \n\t '])('refuses the blank body %j', async (text) => {
    const { body, addButton, onsubmit } = setup();
    await fireEvent.input(body, { target: { value: text } });
    await fireEvent.click(addButton);
    expect(onsubmit).not.toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toBe('Note body cannot be empty.');
  });

  it('clears the error on the next attempt and submits trimmed texts', async () => {
    const { title, body, addButton, onsubmit } = setup();
    await fireEvent.click(addButton);
    expect(screen.getByRole('alert')).toBeTruthy();

    await fireEvent.input(title, { target: { value: '   ' } });
    await fireEvent.input(body, { target: { value: '  hello #x  ' } });
    await fireEvent.click(screen.getByRole('checkbox'));
    await fireEvent.click(addButton);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(onsubmit).toHaveBeenCalledExactlyOnceWith({ title: '', content: 'hello #x', tags: [], useAI: true });
  });

  it.each([
    ['Ctrl+Shift+Enter', { ctrlKey: true, shiftKey: true }],
    ['Cmd+Shift+Enter', { metaKey: true, shiftKey: true }],
  ])('%s in the body submits', async (_, modifiers) => {
    const { body, onsubmit } = setup();
    await fireEvent.input(body, { target: { value: 'text' } });
    const event = shortcut(body, modifiers);
    expect(event.defaultPrevented).toBe(true);
    expect(onsubmit).toHaveBeenCalledWith({ title: '', content: 'text', tags: [], useAI: false });
  });

  it.each([
    ['Ctrl+Enter without Shift', { ctrlKey: true }],
    ['plain Enter', {}],
  ])('%s in the body does not submit', async (_, modifiers) => {
    const { body, onsubmit } = setup();
    await fireEvent.input(body, { target: { value: 'text' } });
    shortcut(body, modifiers);
    expect(onsubmit).not.toHaveBeenCalled();
  });

  it('the shortcut in the title field does nothing', async () => {
    const { title, body, onsubmit } = setup();
    await fireEvent.input(body, { target: { value: 'text' } });
    shortcut(title);
    expect(onsubmit).not.toHaveBeenCalled();
  });

  it('while processing, the button is disabled and the shortcut does nothing', async () => {
    const { body, addButton, onsubmit } = setup({ processing: true });
    expect(addButton.disabled).toBe(true);
    expect(addButton.textContent).toContain('Processing...');
    expect(addButton.querySelector('.spinner')).not.toBeNull();
    await fireEvent.input(body, { target: { value: 'text' } });
    shortcut(body);
    expect(onsubmit).not.toHaveBeenCalled();
  });

  it('Cancel sends cancel', async () => {
    const { oncancel } = setup();
    await fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(oncancel).toHaveBeenCalledOnce();
  });

  it('submits the chosen tags', async () => {
    const { body, addButton, onsubmit } = setup();
    const tagField = document.querySelector('.tag-text-input');
    await fireEvent.input(tagField, { target: { value: 'Work' } });
    await fireEvent.keyDown(tagField, { key: 'Enter' });
    await fireEvent.input(body, { target: { value: 'x' } });
    await fireEvent.click(addButton);
    expect(onsubmit).toHaveBeenCalledWith({ title: '', content: 'x', tags: ['#work'], useAI: false });
  });
});
