// Note timestamps: the "05.03.2026 - 14:07" text (local time), reading it back, and the time a
// section is ordered by, kept per section while its timestamp text stays the same.
//
// Exports:
//   formatTimestamp, parseTimestamp   the timestamp text of a time, the time of a timestamp text
//   sortKey          the time used to order a section (unreadable timestamps count as the epoch)
//   cachedSortKey    sortKey, kept per section until its timestamp text changes

import { isEmpty } from './sectionValues.js';

function pad2(n) {
  return String(n).padStart(2, '0');
}

/** The timestamp text ("05.03.2026 - 14:07", local time) of a time, or of now. */
export function formatTimestamp(time) {
  const date = time === undefined ? new Date() : time instanceof Date ? time : new Date(time);
  return `${pad2(date.getDate())}.${pad2(date.getMonth() + 1)}.${date.getFullYear()} - ` +
    `${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
}

// The offset may be written +hh:mm, +hhmm or +hh; Date reads only the first form.
const ISO_DATE_TIME = /^([+-]?\d{4,6}-\d\d-\d\dT\d\d:\d\d(?::\d\d(?:\.\d{1,9})?)?)(?:Z|([+-]\d\d)(?::?(\d\d))?)?$/;
const DECIMAL = /^\d+$/;

function invalidDate() {
  return new Date(NaN);
}

/**
 * The time a timestamp text denotes: the epoch for an empty or shapeless text, an invalid Date for
 * a text whose pieces are unreadable. ISO 8601 texts (with a "T") are read as such.
 */
export function parseTimestamp(text) {
  if (isEmpty(text)) return new Date(0);
  if (typeof text !== 'string') return invalidDate();
  if (text.includes('T')) {
    const iso = ISO_DATE_TIME.exec(text);
    if (iso === null) return invalidDate();
    if (iso[2] === undefined) return new Date(text);
    return new Date(`${iso[1]}${iso[2]}:${iso[3] ?? '00'}`);
  }
  const parts = text.split(' - ');
  if (parts.length < 2 || parts[0] === '' || parts[1] === '') return new Date(0);
  const datePieces = parts[0].split('.');
  const timePieces = parts[1].split(':');
  if (datePieces.length < 3 || timePieces.length < 2) return invalidDate();
  const pieces = [datePieces[0], datePieces[1], datePieces[2], timePieces[0], timePieces[1]];
  if (!pieces.every((piece) => DECIMAL.test(piece))) return invalidDate();
  const [day, month, year, hour, minute] = pieces.map(Number);
  // setFullYear keeps years 0-99 as written; out-of-range values carry over like Date does.
  const date = new Date(1970, 0, 1, 0, 0, 0, 0);
  date.setFullYear(year, month - 1, day);
  date.setHours(hour, minute, 0, 0);
  return date;
}

/** Milliseconds used to order a section: unreadable or missing timestamps count as the epoch. */
export function sortKey(section) {
  const timestamp = section.timestamp;
  if (typeof timestamp !== 'string') return 0;
  const time = parseTimestamp(timestamp).getTime();
  return Number.isNaN(time) ? 0 : time;
}

// Every change of a large document sorts it again; a timestamp rarely changes, so its parsed
// time is kept per section until the text differs. Local time is read afresh for each text.
const sortKeyCache = new WeakMap();

export function cachedSortKey(section) {
  const entry = sortKeyCache.get(section);
  if (entry !== undefined && entry.timestamp === section.timestamp) return entry.key;
  const key = sortKey(section);
  sortKeyCache.set(section, { timestamp: section.timestamp, key });
  return key;
}
