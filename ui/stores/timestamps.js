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
  const written = writtenTimestampTime(text);
  if (written !== null) return new Date(written);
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

// Reading a local time through Date looks up the time zone for each setter, which adds up to tens
// of milliseconds for the 10,000 timestamps of a large document being opened. A day whose clocks
// do not change has one offset from local to universal time: it is read once per day and task,
// and the day's times are then plain sums.
const DAY_MS = 86400000;
const dayShifts = new Map(); // universal midnight of the day -> local minus universal, or null

function dayShift(midnight, year, month, day) {
  let shift = dayShifts.get(midnight);
  if (shift === undefined) {
    const start = new Date(year, month - 1, day).getTime() - midnight;
    const end = new Date(year, month - 1, day + 1).getTime() - (midnight + DAY_MS);
    // A day that starts and ends with different offsets changes its clocks: read as before.
    shift = start === end ? start : null;
    // Kept only while the task of the moment runs (a document being sorted), so that a change of
    // time zone is seen at once by the next.
    if (dayShifts.size === 0) queueMicrotask(() => dayShifts.clear());
    dayShifts.set(midnight, shift);
  }
  return shift;
}

const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

function daysInMonth(year, month) {
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  return month === 2 && leap ? 29 : MONTH_DAYS[month - 1];
}

/** The number written in text[from, to) with decimal digits only, or -1. */
function digitsAt(text, from, to) {
  let value = 0;
  for (let i = from; i < to; i += 1) {
    const digit = text.charCodeAt(i) - 48;
    if (digit < 0 || digit > 9) return -1;
    value = value * 10 + digit;
  }
  return value;
}

/**
 * The time of a text as formatTimestamp writes it ("05.03.2026 - 14:07") on a day whose clocks
 * do not change, read without making a string or list on the way (a document being opened reads
 * thousands); null for any other text, which is read the long way.
 */
function writtenTimestampTime(text) {
  if (text.length !== 18 || text.charCodeAt(2) !== 46 || text.charCodeAt(5) !== 46 ||
      text.charCodeAt(10) !== 32 || text.charCodeAt(11) !== 45 || text.charCodeAt(12) !== 32 ||
      text.charCodeAt(15) !== 58) {
    return null;
  }
  const day = digitsAt(text, 0, 2);
  const month = digitsAt(text, 3, 5);
  const year = digitsAt(text, 6, 10);
  const hour = digitsAt(text, 13, 15);
  const minute = digitsAt(text, 16, 18);
  if (year < 1000 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59) {
    return null;
  }
  const midnight = Date.UTC(year, month - 1, day);
  const shift = dayShift(midnight, year, month, day);
  return shift === null ? null : midnight + hour * 3600000 + minute * 60000 + shift;
}

/** Milliseconds used to order a section: unreadable or missing timestamps count as the epoch. */
export function sortKey(section) {
  const timestamp = section.timestamp;
  if (typeof timestamp !== 'string') return 0;
  const written = writtenTimestampTime(timestamp);
  if (written !== null) return written;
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
