// Generates a note document of realistic Markdown for the benchmarks.
//
//   node bench/generate-notes.mjs COUNT OUT_FILE
//
// Deterministic (seeded), so every run measures the same text. Each note has
// a title, paragraphs, often a list, a few hierarchical tags in the text, and
// one note in three a fenced code block, half of those without a language.
// Timestamps step back from a fixed day so that the display order is stable.

import { writeFileSync } from 'node:fs';

const WORDS = (
  'the a of and to in is for on with that this as it be by are from at or an was which have not but all ' +
  'meeting notes project plan review draft release budget design server client query index cache build ' +
  'deploy test report team customer issue feature update config script function module network storage ' +
  'document migration schedule estimate backlog sprint roadmap metrics latency throughput invoice contract ' +
  'lantern harbour orchard granite meadow copper velvet willow ember quartz saffron juniper tundra'
).split(' ');

const TAGS = [
  '#work', '#work/meetings', '#work/reviews', '#project/alpha', '#project/beta', '#project/gamma/api',
  '#idea', '#todo', '#reading', '#personal/health', '#personal/travel', '#snippet/sql', '#snippet/shell',
  '#snippet/python', '#archive', '#research/ml', '#finance', '#home/garden',
];

const CODE = [
  ['sql', 'SELECT id, title, created_at\nFROM notes\nWHERE owner_id = $1\n  AND archived = false\nORDER BY created_at DESC\nLIMIT @N@;'],
  ['python', 'def chunks(items, size):\n    """Yield successive chunks of a list."""\n    for start in range(0, len(items), size):\n        yield items[start:start + size]\n\nprint(list(chunks(list(range(@N@)), 3)))'],
  ['javascript', 'export function debounce(fn, ms) {\n  let timer = null;\n  return (...args) => {\n    clearTimeout(timer);\n    timer = setTimeout(() => fn(...args), ms + @N@);\n  };\n}'],
  ['bash', 'for f in *.log; do\n  gzip -9 "$f" && mv "$f.gz" archive/\ndone\necho "done @N@: $(ls archive | wc -l) files"'],
  ['rust', 'fn parse_@N@(input: &str) -> Result<Vec<u32>, std::num::ParseIntError> {\n    input.split(\',\').map(|s| s.trim().parse()).collect()\n}'],
  ['go', 'func worker(id int, jobs <-chan int, results chan<- int) {\n\tfor j := range jobs {\n\t\tresults <- j * @N@\n\t}\n}'],
  ['json', '{\n  "name": "service",\n  "replicas": @N@,\n  "ports": [8080, 8443],\n  "env": { "LOG_LEVEL": "info" }\n}'],
  ['cpp', '#include <vector>\n\nint sum(const std::vector<int>& v) {\n  int total = @N@;\n  for (int x : v) total += x;\n  return total;\n}'],
];

function seededRandom(seed) {
  let state = seed >>> 0;
  return () => {
    // mulberry32
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function pad2(n) {
  return String(n).padStart(2, '0');
}

function timestampText(date) {
  return `${pad2(date.getDate())}.${pad2(date.getMonth() + 1)}.${date.getFullYear()} - ` +
    `${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
}

function titleOf(first, second, number) {
  return `${first[0].toUpperCase()}${first.slice(1)} ${second} ${number}`;
}

function contentWriter(random) {
  const pick = (list) => list[Math.floor(random() * list.length)];
  const between = (low, high) => low + Math.floor(random() * (high - low + 1));
  const sentence = () => {
    const words = Array.from({ length: between(6, 16) }, () => pick(WORDS));
    words[0] = words[0][0].toUpperCase() + words[0].slice(1);
    return words.join(' ') + '.';
  };
  const paragraph = () => Array.from({ length: between(1, 4) }, sentence).join(' ');
  /** The Markdown of note i and its tags. */
  return (i) => {
    const tags = [];
    for (let k = between(1, 3); k > 0; k -= 1) {
      const tag = pick(TAGS);
      if (!tags.includes(tag)) tags.push(tag);
    }
    const parts = [paragraph() + ' ' + tags.join(' ')];
    if (random() < 0.5) {
      parts.push(Array.from({ length: between(2, 5) }, () => `- ${sentence()}`).join('\n'));
    }
    parts.push(paragraph());
    if (i % 3 === 0) {
      const j = i / 3;
      const [language, code] = CODE[j % CODE.length];
      // Every language both with and without a label; every block a distinct text, as in real notes.
      const unlabelled = (j + Math.floor(j / CODE.length)) % 2 === 1;
      parts.push('```' + (unlabelled ? '' : language) + '\n' + code.replaceAll('@N@', String(i + 1)) + '\n```');
    }
    if (random() < 0.3) parts.push(paragraph());
    return { content: parts.join('\n\n'), tags };
  };
}

export function generateDocument(count, seed = 20261213) {
  const random = seededRandom(seed + count);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const noteContent = contentWriter(random);
  const start = new Date(2026, 11, 1, 18, 0);
  const sections = [];
  for (let i = 0; i < count; i += 1) {
    const { content, tags } = noteContent(i);
    const when = new Date(start.getTime() - i * 37 * 60000);
    sections.push({
      id: (i + 1).toString(36).padStart(9, '0'),
      title: titleOf(pick(WORDS), pick(WORDS), i + 1),
      content,
      tags: [...new Set(tags.map((t) => t.toLowerCase()))],
      timestamp: timestampText(when),
    });
  }
  return { version: '1.0', sections };
}

/** The last paragraph of every long note: drawn, it shows the whole body is in the page. */
export const LONG_NOTE_END = 'End of the long note.';

/**
 * One note of about `bytes` characters, as a long pasted or imported document is: sections of
 * the same Markdown as the generated notes (paragraphs, lists, tags, code with and without a
 * label), each under a heading.
 */
export function generateLongNote(bytes, seed = 20261213) {
  const noteContent = contentWriter(seededRandom(seed + bytes));
  const sections = [];
  let length = 0;
  for (let i = 0; length < bytes; i += 1) {
    const section = `## Part ${i + 1}\n\n${noteContent(i).content}\n\n`;
    sections.push(section);
    length += section.length;
  }
  sections.push(LONG_NOTE_END);
  return sections.join('');
}

/**
 * One note of about `bytes` characters made of a single block of `kind`, as pasted: a table (a
 * spreadsheet), a bullet, ordered or task list, a list one level deeper on every line, a block
 * quote, a fenced code block without a language (a log), indented code, one paragraph of lines.
 * Its last row, item or line ends with LONG_NOTE_END.
 */
export function generateLargeBlock(kind, bytes, seed = 20261213) {
  const random = seededRandom(seed + bytes);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const words = (count) => Array.from({ length: count }, () => pick(WORDS)).join(' ');
  const line = {
    table: (i) => `| ${i + 1} | ${words(3)} | ${words(6)} | ${(random() * 1000).toFixed(2)} | #tag${i % 9} |`,
    bullets: (i) => `- ${words(8)} ${i + 1} #tag${i % 9}`,
    ordered: (i) => `${i + 1}. ${words(8)} #tag${i % 9}`,
    tasks: (i) => `- [${i % 3 === 0 ? 'x' : ' '}] ${words(8)} ${i + 1}`,
    'deep-list': (i) => `${'  '.repeat(i)}- level ${i + 1} ${words(4)}`,
    quote: (i) => `> ${words(9)} ${i + 1} #tag${i % 9}`,
    code: (i) => `2026-12-01 10:${pad2(i % 60)}:${pad2((i * 7) % 60)} INFO ${words(6)} id=${i + 1}`,
    'indented-code': (i) => `    step ${i + 1}: ${words(7)}`,
    paragraph: (i) => `${words(9)} ${i + 1} #tag${i % 9}`,
  }[kind];
  if (!line) throw new Error(`no such block: ${kind}`);
  const lines = [];
  if (kind === 'table') lines.push('| # | name | description | amount | tag |', '|---|---|---|--:|---|');
  if (kind === 'code') lines.push('```');
  let length = 0;
  for (let i = 0; length < bytes; i += 1) {
    lines.push(line(i));
    length += lines[lines.length - 1].length + 1;
  }
  lines[lines.length - 1] = kind === 'table' ? lines[lines.length - 1].replace(/\|$/, `${LONG_NOTE_END} |`)
    : `${lines[lines.length - 1]} ${LONG_NOTE_END}`;
  if (kind === 'code') lines.push('```');
  return lines.join('\n');
}

/**
 * A document of `count` generated notes with a long note of about `bytes` characters first (of
 * one block of `kind`, when given).
 */
export function generateLongNoteDocument(bytes, count = 40, seed = 20261213, kind = null) {
  const doc = generateDocument(count, seed);
  doc.sections.unshift({
    id: 'long0note',
    title: `Long note of ${bytes} characters`,
    content: kind === null ? generateLongNote(bytes, seed) : generateLargeBlock(kind, bytes, seed),
    tags: ['#imported'],
    timestamp: timestampText(new Date(2026, 11, 1, 19, 0)),
  });
  return doc;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [count, out] = process.argv.slice(2);
  if (!count || !out) {
    console.error('usage: node bench/generate-notes.mjs COUNT OUT_FILE');
    process.exit(2);
  }
  writeFileSync(out, JSON.stringify(generateDocument(Number(count)), null, 2));
}
