// A Map that forgets its oldest entries beyond a limit, and keeps no very long key: very long
// texts are rendered each time rather than kept, so the caches stay small.

export const LONGEST_CACHED_TEXT = 100000;

export class BoundedCache {
  constructor(limit) {
    this.limit = limit;
    this.map = new Map();
  }

  get(key) {
    return this.map.get(key);
  }

  delete(key) {
    this.map.delete(key);
  }

  set(key, value) {
    if (key.length > LONGEST_CACHED_TEXT) return value;
    if (this.map.size >= this.limit) this.map.delete(this.map.keys().next().value);
    this.map.set(key, value);
    return value;
  }
}
