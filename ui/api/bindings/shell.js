// Page binding of the system's default URL handler.
//
// Exports:
//   open(path, openWith)   opens path (a URL) with the default handler, or with openWith when given

import { invoke } from './core.js';

export function open(path, openWith) {
  // An undefined member is dropped when the arguments cross as JSON.
  return invoke('plugin:shell|open', { path, with: openWith });
}
