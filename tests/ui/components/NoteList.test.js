import { describe, it, expect, vi, afterEach } from 'vitest';
import { render, cleanup } from '@testing-library/svelte';
import { tick } from 'svelte';

vi.mock('../../../ui/api/platform.js', () => ({ platform: {} }));

import NoteList from '../../../ui/components/NoteList.svelte';

// jsdom has no ResizeObserver: this one only records what is watched (the list's scrolling
// element is watched too, for its own size).
const watched = new Set();
class RecordingResizeObserver {
  observe(element) {
    watched.add(element);
  }
  unobserve(element) {
    watched.delete(element);
  }
  disconnect() {
    watched.clear();
  }
}

function note(id) {
  return { id, title: id, content: `Body of ${id}`, tags: [], timestamp: '' };
}

const watchedCards = (viewport) => [...watched].filter((element) => element !== viewport);
const watchedIds = (viewport) => watchedCards(viewport).map((element) => element.id).sort();

describe('NoteList', () => {
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    watched.clear();
  });

  it('watches the size of the cards and the editor it draws, and no more once they go', async () => {
    vi.stubGlobal('ResizeObserver', RecordingResizeObserver);
    const viewport = document.createElement('div');
    document.body.append(viewport);
    const view = render(NoteList, { target: viewport, props: { notes: [note('a'), note('b')], viewport, editingId: 'b' } });
    await tick();
    expect(watchedIds(viewport)).toEqual(['section-a', 'section-b']);
    expect(document.querySelector('#section-b').classList.contains('note-editor')).toBe(true);

    await view.rerender({ notes: [note('b')], viewport, editingId: null });
    await tick();
    expect(watchedIds(viewport)).toEqual(['section-b']);
    expect(watchedCards(viewport)[0].classList.contains('note-card')).toBe(true);
    viewport.remove();
  });
});
