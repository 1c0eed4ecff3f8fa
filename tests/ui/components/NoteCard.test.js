import { describe, it, expect, vi, beforeEach, afterEach } from 'vitest';
import { render, screen, fireEvent, cleanup, waitFor } from '@testing-library/svelte';

vi.mock('../../../ui/api/platform.js', () => ({
  platform: { openExternalLink: vi.fn(() => Promise.resolve()) },
}));

import { platform } from '../../../ui/api/platform.js';
import NoteCard from '../../../ui/components/NoteCard.svelte';

// Rendering Markdown with automatic highlighting is slow on a busy machine.
vi.setConfig({ testTimeout: 20000 });

function section(overrides = {}) {
  return { id: 'abc123def', title: 'Groceries', content: 'Buy milk', tags: ['#home'], timestamp: '', ...overrides };
}

// Bodies are drawn in a task of their own after the card; wait for it.
async function renderCard(props) {
  const view = render(NoteCard, props);
  // Queued bodies are drawn after the next frame.
  if (vi.isFakeTimers()) await vi.advanceTimersByTimeAsync(20);
  else await waitFor(() => expect(document.querySelector('.markdown-body').innerHTML).not.toBe(''));
  return view;
}

function deleteButton() {
  return document.querySelector('.delete-btn');
}

describe('NoteCard', () => {
  beforeEach(() => {
    vi.clearAllMocks();
  });

  afterEach(() => {
    cleanup();
    // Let queued work finish before the fake clock goes away.
    if (vi.isFakeTimers()) vi.runOnlyPendingTimers();
    vi.useRealTimers();
  });

  it('draws title, id, tags and body', async () => {
    await renderCard({ section: section({ content: 'Hello **world** #idea' }) });
    const card = document.querySelector('article.note-card');
    expect(card.id).toBe('section-abc123def');
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Groceries');
    expect([...document.querySelectorAll('.tag-badge')].map((b) => b.textContent)).toEqual(['#home']);
    const body = document.querySelector('.markdown-body');
    expect(body.getAttribute('role')).toBe('region');
    expect(body.querySelector('strong').textContent).toBe('world');
    expect(body.querySelector('.tag-link').dataset.tag).toBe('#idea');
  });

  it.each([
    ['no timestamp', { timestamp: '' }, false],
    ['a timestamp', { timestamp: '05.03.2026 - 14:07' }, true],
    ['NaN as timestamp', { timestamp: NaN }, false],
  ])('with %s shows the age only when there is one', (_, overrides, shown) => {
    render(NoteCard, { section: section(overrides) });
    expect(!!document.querySelector('.timestamp')).toBe(shown);
  });

  it('shows no tag row for a section without tags', () => {
    render(NoteCard, { section: section({ tags: [] }) });
    expect(document.querySelector('.tags-row')).toBeNull();
  });

  it.each([[undefined], [NaN]])('gives "section-" alone as element id when the id is %s', (id) => {
    render(NoteCard, { section: section({ id }) });
    expect(document.querySelector('article').id).toBe('section-');
  });

  it('deletes on a second click within 3 seconds', async () => {
    vi.useFakeTimers();
    const ondelete = vi.fn();
    render(NoteCard, { section: section(), ondelete });

    await fireEvent.click(deleteButton());
    expect(deleteButton().classList.contains('confirming')).toBe(true);
    expect(deleteButton().title).toBe('Click again to confirm');
    expect(document.querySelector('.confirm-label').textContent).toBe('Delete?');

    vi.advanceTimersByTime(2999);
    await fireEvent.click(deleteButton());
    expect(ondelete).toHaveBeenCalledExactlyOnceWith({ id: 'abc123def' });
    expect(deleteButton().classList.contains('confirming')).toBe(false);
  });

  it('falls back after 3 seconds, so the next click arms again', async () => {
    vi.useFakeTimers();
    const ondelete = vi.fn();
    render(NoteCard, { section: section(), ondelete });

    await fireEvent.click(deleteButton());
    await vi.advanceTimersByTimeAsync(3000);
    expect(deleteButton().classList.contains('confirming')).toBe(false);
    expect(deleteButton().title).toBe('Delete');

    await fireEvent.click(deleteButton());
    expect(ondelete).not.toHaveBeenCalled();
    expect(deleteButton().classList.contains('confirming')).toBe(true);
  });

  it('sends edit from the Edit button', async () => {
    const onedit = vi.fn();
    render(NoteCard, { section: section(), onedit });
    await fireEvent.click(screen.getByTitle('Edit'));
    expect(onedit).toHaveBeenCalledOnce();
  });

  describe('clicks in the body', () => {
    function clickIn(selector) {
      const element = document.querySelector('.markdown-body ' + selector);
      const event = new MouseEvent('click', { bubbles: true, cancelable: true });
      element.dispatchEvent(event);
      return event;
    }

    it('opens web links outside the page', async () => {
      await renderCard({ section: section({ content: '[site](https://example.com/a)' }) });
      const event = clickIn('a');
      expect(event.defaultPrevented).toBe(true);
      expect(platform.openExternalLink).toHaveBeenCalledWith('https://example.com/a');
    });

    it.each(['mailto:ada@example.com', 'file:///etc/passwd', '#top'])('never navigates the page for %s', async (href) => {
      await renderCard({ section: section({ content: `[x](${href})` }) });
      const event = clickIn('a');
      expect(event.defaultPrevented).toBe(true);
      expect(platform.openExternalLink).not.toHaveBeenCalled();
    });

    it('does not follow a link around a tag link', async () => {
      await renderCard({ section: section({ content: '[see #idea](https://example.com)' }) });
      const event = clickIn('a .tag-link');
      expect(event.defaultPrevented).toBe(true);
      expect(platform.openExternalLink).not.toHaveBeenCalled();
    });
  });

  describe('copy button', () => {
    let writeText;

    beforeEach(() => {
      writeText = vi.fn(() => Promise.resolve());
      Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    });

    it('copies the code once within 1.5 seconds, then again', async () => {
      vi.useFakeTimers();
      await renderCard({ section: section({ content: '```js\nconst a = 1;\n```' }) });
      const button = document.querySelector('.copy-button');

      await fireEvent.click(button);
      expect(writeText).toHaveBeenCalledExactlyOnceWith('const a = 1;\n');
      expect(button.textContent).toBe('✓');

      await fireEvent.click(button);
      expect(writeText).toHaveBeenCalledTimes(1);

      await vi.advanceTimersByTimeAsync(1500);
      expect(button.textContent).toBe('⧉');
      expect(button.dataset.copying).toBeUndefined();

      await fireEvent.click(button);
      expect(writeText).toHaveBeenCalledTimes(2);
    });

    it('shows the copy glyph again when the clipboard refuses', async () => {
      writeText.mockImplementation(() => Promise.reject(new Error('denied')));
      await renderCard({ section: section({ content: '```\nx\n```' }) });
      const button = document.querySelector('.copy-button');

      await fireEvent.click(button);
      await Promise.resolve();
      await Promise.resolve();
      expect(button.textContent).toBe('⧉');
      expect(button.dataset.copying).toBeUndefined();
    });

    it('recovers when there is no clipboard at all', async () => {
      Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
      await renderCard({ section: section({ content: '```\nx\n```' }) });
      const button = document.querySelector('.copy-button');
      await fireEvent.click(button);
      expect(button.textContent).toBe('⧉');
    });
  });
});
