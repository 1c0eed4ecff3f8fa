import { describe, it, expect, vi, afterEach } from 'vitest';
import { render, screen, fireEvent, cleanup } from '@testing-library/svelte';

vi.mock('../../../ui/stores/tags.js', async () => {
  const { writable } = await import('svelte/store');
  return { allTags: writable([]) };
});

import { allTags } from '../../../ui/stores/tags.js';
import TagInput from '../../../ui/components/TagInput.svelte';

// Mounting components is slow on a busy machine.
vi.setConfig({ testTimeout: 20000 });

function setup(tags = [], known = []) {
  allTags.set(known);
  const onchange = vi.fn();
  render(TagInput, { tags, onchange });
  const field = document.querySelector('.tag-text-input');
  return { onchange, field };
}

const chips = () => [...document.querySelectorAll('.tag-chip')].map((c) => c.firstChild.textContent.trim());
const suggestions = () => [...document.querySelectorAll('.tag-suggestions button')].map((b) => b.textContent);
const selected = () => document.querySelector('.tag-suggestions li.selected')?.textContent ?? null;

async function type(field, text) {
  await fireEvent.input(field, { target: { value: text } });
}

describe('TagInput', () => {
  afterEach(() => cleanup());

  it.each([
    ['Work', '#work'],
    ['#Design', '#design'],
    ['  padded  ', '#padded'],
    ['two words', '#two words'],
    ['##double', '##double'],
  ])('Enter adds %j as %j', async (typed, tag) => {
    const { field, onchange } = setup();
    await type(field, typed);
    await fireEvent.keyDown(field, { key: 'Enter' });
    expect(onchange).toHaveBeenCalledExactlyOnceWith([tag]);
    expect(chips()).toEqual([tag]);
    expect(field.value).toBe('');
    expect(document.activeElement).toBe(field);
  });

  it.each(['#', '   ', '#work', 'WORK'])('Enter with %j adds nothing and keeps the text', async (typed) => {
    const { field, onchange } = setup(['#work']);
    await type(field, typed);
    await fireEvent.keyDown(field, { key: 'Enter' });
    expect(onchange).not.toHaveBeenCalled();
    expect(field.value).toBe(typed);
  });

  it('shows the placeholder for the first tag, then a short one', async () => {
    const { field } = setup();
    expect(field.placeholder).toBe('Add tags… (#design, #project/name)');
    await type(field, 'a');
    await fireEvent.keyDown(field, { key: 'Enter' });
    expect(field.placeholder).toBe('Add tag…');
  });

  it('removes a chip with its button and the last chip with Backspace in the empty field', async () => {
    const { field, onchange } = setup(['#a', '#b', '#c']);
    await fireEvent.click(screen.getByRole('button', { name: 'Remove tag #b' }));
    expect(onchange).toHaveBeenLastCalledWith(['#a', '#c']);
    await fireEvent.keyDown(field, { key: 'Backspace' });
    expect(onchange).toHaveBeenLastCalledWith(['#a']);
    await type(field, 'x');
    await fireEvent.keyDown(field, { key: 'Backspace' });
    expect(chips()).toEqual(['#a']);
  });

  it('suggests up to six known tags holding the query, leaving out chosen ones', async () => {
    const known = ['#alpha', '#beta', '#data/a', '#data/b', '#data/c', '#meta', '#meta/data', '#zeta'];
    const { field } = setup(['#beta'], known);
    await type(field, 'TA');
    expect(suggestions()).toEqual(['#data/a', '#data/b', '#data/c', '#meta', '#meta/data', '#zeta']);
    await type(field, '#alp');
    expect(suggestions()).toEqual(['#alpha']);
    await type(field, 'nothing');
    expect(document.querySelector('.tag-suggestions')).toBeNull();
    await type(field, '');
    expect(document.querySelector('.tag-suggestions')).toBeNull();
  });

  it('moves the highlight with the arrows, bounded at the ends', async () => {
    const { field } = setup([], ['#one', '#two']);
    await type(field, 'o');
    expect(selected()).toBeNull();
    await fireEvent.keyDown(field, { key: 'ArrowDown' });
    expect(selected()).toBe('#one');
    await fireEvent.keyDown(field, { key: 'ArrowDown' });
    await fireEvent.keyDown(field, { key: 'ArrowDown' });
    expect(selected()).toBe('#two');
    await fireEvent.keyDown(field, { key: 'ArrowUp' });
    await fireEvent.keyDown(field, { key: 'ArrowUp' });
    await fireEvent.keyDown(field, { key: 'ArrowUp' });
    expect(selected()).toBeNull();
  });

  it('Enter takes the highlighted suggestion rather than the typed text', async () => {
    const { field, onchange } = setup([], ['#project/alpha']);
    await type(field, 'alp');
    await fireEvent.keyDown(field, { key: 'ArrowDown' });
    await fireEvent.keyDown(field, { key: 'Enter' });
    expect(onchange).toHaveBeenCalledWith(['#project/alpha']);
    expect(document.querySelector('.tag-suggestions')).toBeNull();
  });

  it('takes a suggestion on mouse-down and keeps the focus', async () => {
    const { field, onchange } = setup([], ['#idea']);
    field.focus();
    await type(field, 'i');
    const button = document.querySelector('.tag-suggestions button');
    const down = new MouseEvent('mousedown', { bubbles: true, cancelable: true });
    button.dispatchEvent(down);
    expect(down.defaultPrevented).toBe(true);
    expect(onchange).toHaveBeenCalledWith(['#idea']);
    expect(document.activeElement).toBe(field);
  });

  it('Escape hides the suggestions; focus shows them again; blur hides them after 150 ms', async () => {
    vi.useFakeTimers();
    try {
      const { field } = setup([], ['#one']);
      field.focus();
      await type(field, 'o');
      await fireEvent.keyDown(field, { key: 'Escape' });
      expect(document.querySelector('.tag-suggestions')).toBeNull();
      await fireEvent.focus(field);
      expect(suggestions()).toEqual(['#one']);
      await fireEvent.blur(field);
      await vi.advanceTimersByTimeAsync(149);
      expect(suggestions()).toEqual(['#one']);
      await vi.advanceTimersByTimeAsync(1);
      expect(document.querySelector('.tag-suggestions')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});
