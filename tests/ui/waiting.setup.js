// Waits in component tests end on what they wait for, not on a clock: on a busy machine loading
// the note list's modules (Markdown, sanitiser, highlighter) alone can take more than the
// library's default second.
import { configure } from '@testing-library/svelte';

configure({ asyncUtilTimeout: 15000 });
