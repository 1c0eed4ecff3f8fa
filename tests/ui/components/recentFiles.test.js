import { describe, it, expect } from 'vitest';
import { recentDisplayName, recentFolderLine } from '../../../ui/components/recentFiles.js';

describe('recent file display name', () => {
  it.each([
    ['/home/ada/notes/work.json', 'work'],
    ['C:\\Users\\ada\\notes.json', 'notes'],
    ['notes.json', 'notes'],
    ['/home/ada/plain.md', 'plain.md'],
    // Only a trailing extension is dropped.
    ['/home/ada/my.json.backup', 'my.json.backup'],
    ['/home/ada/a.json.json', 'a.json'],
    ['/home/ada/.json', ''],
  ])('%s -> %s', (path, name) => {
    expect(recentDisplayName(path)).toBe(name);
  });
});

describe('recent file folder line', () => {
  it.each([
    ['notes.json', ''],
    ['C:\\notes.json', ''],
    ['/notes.json', ''],
    ['/home/notes.json', '/home'],
    ['/home/ada/notes/work.json', 'ada/notes'],
    ['C:\\Users\\ada\\notes.json', 'Users/ada'],
    ['D:\\docs\\notes.json', 'D:/docs'],
  ])('%s -> %s', (path, folder) => {
    expect(recentFolderLine(path)).toBe(folder);
  });
});
