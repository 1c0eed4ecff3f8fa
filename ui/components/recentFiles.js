// Display helpers for the sidebar's list of recent documents.

/** The file name of a path without a trailing ".json". */
export function recentDisplayName(path) {
  const text = String(path ?? '');
  const afterSlash = text.slice(text.lastIndexOf('/') + 1);
  const name = afterSlash.slice(afterSlash.lastIndexOf('\\') + 1);
  // Only the extension goes: "my.json.notes" keeps its name whole.
  return name.endsWith('.json') ? name.slice(0, -'.json'.length) : name;
}

/** The two folders nearest to the file, joined by "/"; empty for short paths. */
export function recentFolderLine(path) {
  const parts = String(path ?? '').replaceAll('\\', '/').split('/');
  if (parts.length <= 2) return '';
  return parts.slice(-3, -1).join('/');
}
