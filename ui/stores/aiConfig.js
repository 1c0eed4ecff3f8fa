import { writable } from 'svelte/store';
import { platform } from '../api/platform.js';

// The page's copy of the AI settings. The native half owns them; this store
// only mirrors what was last loaded or successfully saved.
function createAIConfigStore() {
  const { subscribe, set, update } = writable({
    provider: 'openai',
    model: '',
    apiKey: '',
    providers: [],
  });

  async function load() {
    try {
      const config = await platform.getAIConfig();
      set(config);
    } catch (error) {
      console.error('Failed to load AI config:', error);
    }
  }

  // Texts are handed over exactly as given; trimming is the caller's business.
  async function save(provider, model, apiKey) {
    try {
      await platform.setAIConfig({ provider, model, apiKey });
    } catch (error) {
      console.error('Failed to save AI config:', error);
      return false;
    }
    update((current) => ({ ...current, provider, model, apiKey }));
    return true;
  }

  return { subscribe, load, save };
}

export const aiConfigStore = createAIConfigStore();
