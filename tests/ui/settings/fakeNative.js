import { vi } from 'vitest';

const PROVIDERS = [
  { id: 'openai', name: 'OpenAI', defaultModel: 'gpt-4o' },
  { id: 'anthropic', name: 'Anthropic', defaultModel: 'claude-sonnet-5' },
  { id: 'openrouter', name: 'OpenRouter', defaultModel: 'openai/gpt-4o' },
];

// A stand-in for the native half behind the page's IPC global: it keeps the
// AI settings like the real commands do (one key per provider, only the
// current provider's key handed out) and can be told to fail a command.
export function installFakeNative({ provider = 'openai', model = '', keys = {} } = {}) {
  const state = { provider, model, keys: { ...keys } };
  const failures = new Map();
  const held = new Map();

  async function answer(cmd, args) {
    if (failures.has(cmd)) {
      throw failures.get(cmd);
    }
    switch (cmd) {
      case 'get_ai_config':
        return {
          provider: state.provider,
          model: state.model,
          apiKey: state.keys[state.provider] ?? '',
          providers: PROVIDERS.map((row) => ({ ...row })),
        };
      case 'set_ai_config': {
        const { provider: id, model: name, apiKey } = args.config;
        if (apiKey === '') {
          delete state.keys[id];
        } else {
          state.keys[id] = apiKey;
        }
        state.provider = id;
        state.model = name;
        return null;
      }
      default:
        throw `Command ${cmd} not found`;
    }
  }

  const invoke = vi.fn((cmd, args) => {
    // Commands cross as JSON, so hand the fake a copy just like the bridge would.
    const copy = args === undefined ? {} : JSON.parse(JSON.stringify(args));
    if (held.has(cmd)) {
      const gate = held.get(cmd);
      held.delete(cmd);
      return gate.promise.then(() => answer(cmd, copy));
    }
    return answer(cmd, copy);
  });

  window.__JOTTIQUE_IPC__ = { invoke };

  return {
    state,
    invoke,
    calls: (cmd) => invoke.mock.calls.filter(([name]) => name === cmd).map(([, args]) => args),
    fail(cmd, text) {
      failures.set(cmd, text);
    },
    succeed(cmd) {
      failures.delete(cmd);
    },
    // Holds the next call of cmd until the returned function is called.
    hold(cmd) {
      let release;
      const promise = new Promise((resolve) => {
        release = resolve;
      });
      held.set(cmd, { promise });
      return release;
    },
  };
}

export function removeFakeNative() {
  delete window.__JOTTIQUE_IPC__;
}
