// The geometry of a long body of which only the blocks near the view are in the page.
import { describe, test, expect } from 'vitest';
import { BlockHeights, blocksNear } from '../../../ui/markdown/partHeights.js';

describe('BlockHeights', () => {
  test('estimates blocks by their length, then by what the measured ones took', () => {
    const heights = new BlockHeights({ pxPerChar: 0.5 });
    expect(heights.add(100)).toBe(0);
    expect(heights.add(200)).toBe(1);
    heights.rest = 1000;
    expect([...heights.offsets()]).toEqual([0, 50, 150]);
    expect(heights.total()).toBe(650);
    // The first block took twice its estimate: later estimates (and the rest) follow.
    expect(heights.record(0, { height: 100 })).toBe(50);
    expect(heights.add(100)).toBe(2);
    expect([...heights.offsets()]).toEqual([0, 100, 200, 300]);
    expect(heights.total()).toBe(1300);
  });

  test('a block that grows is estimated again, and the rate forgets its old measure', () => {
    const heights = new BlockHeights({ pxPerChar: 1 });
    heights.add(100);
    heights.record(0, { height: 300 });
    expect(heights.pxPerChar).toBe(3);
    heights.grow(0, 100);
    expect(heights.measuredChars).toBe(0);
    expect(heights.offsets()[1]).toBe(600);
    heights.record(0, { height: 400 });
    expect(heights.pxPerChar).toBe(2);
  });

  test.each([
    // [above's bottom margin, own top margin, overlap]
    ['a paragraph above a heading', 16, 24, 16],
    ['a heading above a paragraph', 8, 0, 0],
    ['equal margins', 16, 16, 16],
  ])('takes back the margins two blocks share: %s', (_, below, above, overlap) => {
    const heights = new BlockHeights();
    heights.add(10);
    heights.add(10);
    heights.record(0, { height: 100, marginBottom: below });
    const before = heights.room(1);
    const delta = heights.record(1, { height: 200, marginTop: above });
    expect(heights.overlap(1)).toBe(overlap);
    expect([...heights.offsets()]).toEqual([0, 100, 300 - overlap]);
    // The change counts the shared margin once.
    expect(delta).toBe(200 - overlap - before);
  });
});

describe('blocksNear', () => {
  // Blocks of 100, 100, 300, 100 pixels.
  const offsets = Float64Array.from([0, 100, 200, 500, 600]);

  test.each([
    ['the first screen', 0, 150, 0, { start: 0, end: 2 }],
    ['with a margin', 0, 150, 100, { start: 0, end: 3 }],
    ['inside one tall block', 250, 450, 0, { start: 2, end: 3 }],
    ['the end', 550, 700, 0, { start: 3, end: 4 }],
    ['the body far below the view', -2000, -1000, 600, { start: 0, end: 0 }],
    ['the body far above the view', 2000, 3000, 600, { start: 0, end: 0 }],
    ['just within the margin below', -700, -100, 150, { start: 0, end: 1 }],
  ])('%s', (_, top, bottom, margin, range) => {
    expect(blocksNear(offsets, top, bottom, margin)).toEqual(range);
  });

  test('no blocks, none near', () => {
    expect(blocksNear(Float64Array.from([0]), 0, 100, 600)).toEqual({ start: 0, end: 0 });
  });
});
