import { describe, it, expect, vi, afterEach } from 'vitest';
import { render, screen, fireEvent, cleanup } from '@testing-library/svelte';
import Sidebar from '../../../ui/components/Sidebar.svelte';

// Mounting components is slow on a busy machine.
vi.setConfig({ testTimeout: 20000 });

function node(name, fullPath, count, children = {}) {
  return { name, fullPath, count, children };
}

const TREE = node('Tags', '', 0, {
  project: node('project', '#project', 0, {
    alpha: node('alpha', '#project/alpha', 2, {
      deep: node('deep', '#project/alpha/deep', 1),
    }),
  }),
  idea: node('idea', '#idea', 3),
});

const NOTES = [
  { id: 'a', title: 'First note', tags: [] },
  { id: 'b', title: '', tags: [] },
];

function setup(props = {}) {
  const handlers = { ontagselect: vi.fn(), onnoteclick: vi.fn(), onopenrecent: vi.fn(), onundo: vi.fn() };
  const view = render(Sidebar, { ...handlers, ...props });
  return { ...handlers, view };
}

const navButton = (label) => screen.getByRole('button', { name: new RegExp('^' + label) });

describe('Sidebar', () => {
  afterEach(() => cleanup());

  it('draws the drag strip, product name and the notes count', () => {
    setup({ notes: NOTES });
    expect(document.querySelector('.titlebar-drag').hasAttribute('data-jottique-drag-region')).toBe(true);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Jottique');
    expect(navButton('All Notes').querySelector('.count').textContent).toBe('2');
    expect(navButton('All Notes').classList.contains('active')).toBe(true);
  });

  it('shows a count of 0 for an empty list and no recent count without recent files', () => {
    setup();
    expect(navButton('All Notes').querySelector('.count').textContent).toBe('0');
    expect(navButton('Recent').querySelector('.count')).toBeNull();
  });

  it('lists the notes, an empty title giving an empty entry', async () => {
    const { onnoteclick } = setup({ notes: NOTES });
    const items = [...document.querySelectorAll('.toc-item')];
    expect(items.map((i) => i.textContent)).toEqual(['First note', '']);
    expect(items[0].title).toBe('First note');
    await fireEvent.click(items[0]);
    expect(onnoteclick).toHaveBeenCalledWith('a');
  });

  it('draws an edited title again', async () => {
    const note = { id: 'a', title: 'Old', tags: [] };
    const { view } = setup({ notes: [note] });
    note.title = 'New';
    await view.rerender({ notes: [note] });
    expect(document.querySelector('.toc-item').textContent).toBe('New');
  });

  it('shows the empty notices of the Tags and Recent views', async () => {
    setup({ tagTree: node('Tags', '', 0, {}) });
    await fireEvent.click(navButton('Tags'));
    expect(document.querySelector('.tag-section .tag-empty').textContent).toContain('No tags yet');
    expect(document.querySelector('.tag-hint').textContent).toBe('Add #tags in your notes or use the tag input when editing.');
    expect(document.querySelector('.tag-hint code').textContent).toBe('#tags');
    await fireEvent.click(navButton('Recent'));
    expect(document.querySelector('.recent-section .tag-empty').textContent).toContain('No recent files');
    expect(document.querySelector('.tag-hint').textContent).toBe('Files you open or save will appear here.');
    // The note list stays under both views.
    expect(document.querySelector('.note-list')).not.toBeNull();
  });

  it('draws the tag tree indented, expanded two levels deep, with counts and dots', async () => {
    const { ontagselect } = setup({ tagTree: TREE, selectedTag: '#idea' });
    await fireEvent.click(navButton('Tags'));
    const rows = [...document.querySelectorAll('.tag-item')];
    expect(rows.map((r) => r.querySelector('.tag-name').textContent)).toEqual(['project', 'alpha', 'idea']);
    expect(rows.map((r) => r.style.paddingLeft)).toEqual(['16px', '32px', '16px']);
    expect(rows[0].querySelector('.tag-count')).toBeNull();
    expect(rows[1].querySelector('.tag-count').textContent).toBe('2');
    expect(rows[2].querySelector('.dot')).not.toBeNull();
    expect(rows[2].classList.contains('active')).toBe(true);

    const chevron = screen.getByRole('button', { name: 'Expand alpha' });
    expect(chevron.getAttribute('aria-expanded')).toBe('false');
    await fireEvent.click(chevron);
    expect(screen.getByRole('button', { name: 'Collapse alpha' }).getAttribute('aria-expanded')).toBe('true');
    expect(document.querySelectorAll('.tag-item')[2].style.paddingLeft).toBe('48px');

    await fireEvent.click(rows[1].querySelector('.tag-btn'));
    expect(ontagselect).toHaveBeenCalledWith('#project/alpha');
  });

  it('All Notes clears the tag filter; a selected tag leaves All Notes inactive', async () => {
    const { ontagselect } = setup({ selectedTag: '#idea' });
    expect(navButton('All Notes').classList.contains('active')).toBe(false);
    await fireEvent.click(navButton('All Notes'));
    expect(ontagselect).toHaveBeenCalledWith(null);
  });

  it('lists recent files by name and folder, opening one on click', async () => {
    const recentFiles = ['/home/ada/work/notes/plan.json', 'C:\\solo.json'];
    const { onopenrecent } = setup({ recentFiles });
    expect(navButton('Recent').querySelector('.count').textContent).toBe('2');
    await fireEvent.click(navButton('Recent'));
    const items = [...document.querySelectorAll('.recent-item')];
    expect(items.map((i) => i.querySelector('.recent-name').textContent)).toEqual(['plan', 'solo']);
    expect(items[0].querySelector('.recent-path').textContent).toBe('work/notes');
    expect(items[1].querySelector('.recent-path')).toBeNull();
    expect(items[0].title).toBe(recentFiles[0]);
    await fireEvent.click(items[0]);
    expect(onopenrecent).toHaveBeenCalledWith(recentFiles[0]);
  });

  it('offers Undo delete only while there is something to undo', async () => {
    const { view, onundo } = setup();
    expect(screen.queryByTitle('Undo delete')).toBeNull();
    await view.rerender({ hasUndo: true });
    await fireEvent.click(screen.getByTitle('Undo delete'));
    expect(onundo).toHaveBeenCalledOnce();
  });
});
