import { beforeEach } from 'vitest';
import { configure } from '@testing-library/svelte';

// Waits in component tests end on what they wait for, not on a clock: on a busy machine loading
// the note list's modules (Markdown, sanitiser, highlighter) alone can take more than the
// library's default second.
configure({ asyncUtilTimeout: 15000 });

// Vitest runs one test after another within promise jobs, so a file of synchronous tests
// never lets the worker's event loop turn: the answers to its progress messages wait, and
// once a file's run passes a minute (a busy machine) the worker takes them as lost
// ("Timeout calling onTaskUpdate") and fails the run. A timer turn before each test lets
// them in.
beforeEach(() => new Promise((resolve) => setTimeout(resolve, 0)));
