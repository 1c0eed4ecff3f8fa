import { describe, it, expect } from 'vitest';
import {
  ListHeights,
  indexAt,
  rangeBetween,
  windowPlan,
  estimateBodyHeight,
  estimateCardHeight,
  cardTexts,
  shiftOffsets,
} from '../../../ui/components/listWindow.js';

const offsetsOf = (heights) => {
  const offsets = new Float64Array(heights.length + 1);
  heights.forEach((h, i) => (offsets[i + 1] = offsets[i] + h));
  return offsets;
};

describe('list geometry', () => {
  const offsets = offsetsOf([100, 50, 200, 100]); // tops 0, 100, 150, 350; total 450

  it.each([
    [-10, 0],
    [0, 0],
    [99.5, 0],
    [100, 1],
    [349, 2],
    [350, 3],
    [10000, 3],
  ])('finds the item at %s px: %s', (position, index) => {
    expect(indexAt(offsets, position)).toBe(index);
  });

  it.each([
    ['the visible part', 120, 360, { start: 1, end: 4 }],
    ['above the list', -500, -100, { start: 0, end: 1 }],
    ['past its end', 900, 1200, { start: 3, end: 4 }],
    ['a point', 160, 160, { start: 2, end: 3 }],
  ])('takes the items reaching into %s', (_, top, bottom, range) => {
    expect(rangeBetween(offsets, top, bottom)).toEqual(range);
  });

  it('shifts only the offsets after an item whose height changed', () => {
    expect([...shiftOffsets(offsets, 1, 30)]).toEqual([0, 100, 180, 380, 480]);
    expect([...offsets]).toEqual([0, 100, 150, 350, 450]);
  });

  it('has nothing to show for an empty list', () => {
    expect(rangeBetween(new Float64Array(1), 0, 800)).toEqual({ start: 0, end: 0 });
    expect(windowPlan(new Float64Array(1), { start: 0, end: 0 })).toEqual([]);
  });

  it('stands gaps of the right height in for the items outside the window', () => {
    expect(windowPlan(offsets, { start: 1, end: 3 })).toEqual([
      { gap: 0, height: 100 },
      { index: 1 },
      { index: 2 },
      { gap: 1, height: 100 },
    ]);
    expect(windowPlan(offsets, { start: 0, end: 4 })).toEqual([{ index: 0 }, { index: 1 }, { index: 2 }, { index: 3 }]);
  });

  it('keeps a kept item (an open editor) in the page far from the window, in its place', () => {
    expect(windowPlan(offsets, { start: 2, end: 3 }, [0, -1, 2, 9])).toEqual([
      { index: 0 },
      { gap: 0, height: 50 },
      { index: 2 },
      { gap: 1, height: 100 },
    ]);
  });
});

describe('ListHeights', () => {
  it('uses a measurement while the texts it was taken with stay, else the estimate', () => {
    const heights = new ListHeights((section, view) => (view === 'editor' ? 500 : section.content.length), cardTexts);
    const a = { id: 'a', title: 'A', content: 'x'.repeat(40), tags: [] };
    const b = { id: 'b', title: 'B', content: 'y'.repeat(60), tags: [] };
    const view = () => 'card';
    expect([...heights.offsets([a, b], view)]).toEqual([0, 40, 100]);

    expect(heights.record(a, 'card', 90)).toBe(50);
    expect([...heights.offsets([a, b], view)]).toEqual([0, 90, 150]);
    expect(heights.heightOf(a, 'editor')).toBe(500);

    // Changed in place: the old measurement no longer holds.
    a.content = 'x'.repeat(10);
    expect(heights.heightOf(a, 'card')).toBe(10);
    a.tags.push('#t');
    expect(heights.record(a, 'card', 70)).toBe(60);
    a.tags.push('#u');
    expect(heights.heightOf(a, 'card')).toBe(10);
  });
});

describe('estimates', () => {
  it.each([
    ['nothing', '', 0],
    ['one short line', 'hello', 25],
    ['a long line wrapping to three rows', 'w'.repeat(200), 75],
    ['a blank line', 'a\n\nb', 60],
    ['a code block', 'text\n```js\nx = 1\ny = 2\n```', 25 + 40 + 21 + 21 + 24],
    ['an indented fence', '  ```\ncode\n  ```', 40 + 21 + 24],
  ])('estimates the body height of %s', (_, text, height) => {
    expect(estimateBodyHeight(text)).toBe(height);
  });

  it('bounds the estimate of a huge body', () => {
    expect(estimateBodyHeight('line\n'.repeat(100000))).toBe(20000);
  });

  it('adds the age and tag rows only to cards that show them', () => {
    const plain = estimateCardHeight({ content: 'hello', tags: [], timestamp: '' });
    expect(estimateCardHeight({ content: 'hello', tags: ['#a'], timestamp: '' })).toBeGreaterThan(plain);
    expect(estimateCardHeight({ content: 'hello', tags: [], timestamp: '05.03.2026 - 14:07' })).toBeGreaterThan(plain);
    expect(estimateCardHeight({ content: 5 }, 'card')).toBeGreaterThan(0);
    expect(estimateCardHeight({ content: 'hello' }, 'editor')).toBeGreaterThan(plain);
  });
});
