// Lookups in a column of items given by the running sums of their heights (offsets: the tops of
// the items, the last entry the column's height). Used by the note list (components/listWindow.js)
// and by a long body's blocks (partHeights.js).
//
//   indexAt(offsets, position)        index of the item covering `position` (clamped to the items)
//   rangeBetween(offsets, top, bottom)  the items [start, end) that reach into [top, bottom)

export function indexAt(offsets, position) {
  const count = offsets.length - 1;
  if (count <= 0) return 0;
  let low = 0;
  let high = count - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (offsets[mid] <= position) low = mid;
    else high = mid - 1;
  }
  return low;
}

export function rangeBetween(offsets, top, bottom) {
  const count = offsets.length - 1;
  if (count <= 0) return { start: 0, end: 0 };
  const start = indexAt(offsets, Math.max(0, top));
  let end = indexAt(offsets, Math.max(top, bottom)) + 1;
  if (end <= start) end = Math.min(count, start + 1);
  return { start, end: Math.min(count, end) };
}
