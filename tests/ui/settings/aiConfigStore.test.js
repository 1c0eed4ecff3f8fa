import { describe, it, expect, vi, beforeEach, afterEach } from 'vitest';
import { get } from 'svelte/store';
import { installFakeNative, removeFakeNative } from './fakeNative.js';

// Every test gets a fresh store: it is created once when its module loads.
async function freshStore() {
  vi.resetModules();
  const module = await import('../../../ui/stores/aiConfig.js');
  return module.aiConfigStore;
}

const START = { provider: 'openai', model: '', apiKey: '', providers: [] };

describe('aiConfigStore', () => {
  let errorSpy;
  let warnSpy;

  beforeEach(() => {
    errorSpy = vi.spyOn(console, 'error').mockImplementation(() => {});
    warnSpy = vi.spyOn(console, 'warn').mockImplementation(() => {});
  });

  afterEach(() => {
    removeFakeNative();
    vi.restoreAllMocks();
  });

  it('starts with OpenAI, empty texts and no providers', async () => {
    const store = await freshStore();
    expect(get(store)).toEqual(START);
  });

  it('load takes the native answer whole, providers included', async () => {
    installFakeNative({ provider: 'anthropic', model: 'claude-x', keys: { anthropic: 'sk-ant-1' } });
    const store = await freshStore();
    await store.load();
    const value = get(store);
    expect(value.provider).toBe('anthropic');
    expect(value.model).toBe('claude-x');
    expect(value.apiKey).toBe('sk-ant-1');
    expect(value.providers.map((p) => p.id)).toEqual(['openai', 'anthropic', 'openrouter']);
  });

  it('load failure is written to the console and keeps the value', async () => {
    const native = installFakeNative();
    native.fail('get_ai_config', 'Failed to read AI config: Permission denied (os error 13)');
    const store = await freshStore();
    await store.load();
    expect(get(store)).toEqual(START);
    expect(errorSpy).toHaveBeenCalledWith(
      'Failed to load AI config:',
      'Failed to read AI config: Permission denied (os error 13)',
    );
  });

  it('load outside the application shell gives the built-in settings', async () => {
    const store = await freshStore();
    await store.load();
    const value = get(store);
    expect(value.provider).toBe('openai');
    expect(value.apiKey).toBe('');
    expect(value.providers.map((p) => p.defaultModel)).toEqual(['gpt-4o', 'claude-sonnet-5', 'openai/gpt-4o']);
  });

  it('save hands the texts over unchanged, in order, and updates the value', async () => {
    const native = installFakeNative();
    const store = await freshStore();
    await store.load();
    const providers = get(store).providers;

    await expect(store.save('openrouter', ' m ', '  key  ')).resolves.toBe(true);

    const [args] = native.calls('set_ai_config');
    expect(Object.keys(args.config)).toEqual(['provider', 'model', 'apiKey']);
    expect(args.config).toEqual({ provider: 'openrouter', model: ' m ', apiKey: '  key  ' });
    expect(get(store)).toEqual({ provider: 'openrouter', model: ' m ', apiKey: '  key  ', providers });
  });

  it('save failure yields false, logs the failure and keeps the value', async () => {
    const native = installFakeNative();
    native.fail('set_ai_config', 'Failed to write key store: No space left on device (os error 28)');
    const store = await freshStore();
    await expect(store.save('anthropic', '', 'k')).resolves.toBe(false);
    expect(get(store)).toEqual(START);
    expect(errorSpy).toHaveBeenCalledWith(
      'Failed to save AI config:',
      'Failed to write key store: No space left on device (os error 28)',
    );
  });

  it('save outside the application shell succeeds without storing anything', async () => {
    const store = await freshStore();
    await expect(store.save('anthropic', '', 'k')).resolves.toBe(true);
    expect(get(store).provider).toBe('anthropic');
    expect(warnSpy).toHaveBeenCalledWith('[platform] No backend for command: set_ai_config');
  });
});
