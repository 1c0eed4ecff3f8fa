// Page binding of the native file dialogs.
//
// Exports:
//   open(options)   the open dialog; resolves to the chosen path, or null when cancelled
//   save(options)   the save dialog; resolves to the chosen path, or null when cancelled

import { invoke } from './core.js';

export function open(options = {}) {
  return invoke('plugin:dialog|open', { options });
}

export function save(options = {}) {
  return invoke('plugin:dialog|save', { options });
}
