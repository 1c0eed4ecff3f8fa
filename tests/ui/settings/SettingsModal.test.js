import { describe, it, expect, vi, beforeEach, afterEach } from 'vitest';
import { render, screen, fireEvent, waitFor, cleanup } from '@testing-library/svelte';
import SettingsModal from '../../../ui/components/SettingsModal.svelte';
import { installFakeNative, removeFakeNative } from './fakeNative.js';

function fields() {
  return {
    provider: document.getElementById('ai-provider'),
    key: document.getElementById('api-key'),
    model: document.getElementById('ai-model'),
    keyLabel: document.querySelector('label[for="api-key"]'),
    backdrop: document.querySelector('.modal-backdrop'),
    box: document.querySelector('.modal-content'),
    closeButton: screen.getByRole('button', { name: 'Close settings' }),
    saveButton: screen.getByRole('button', { name: 'Save Settings' }),
  };
}

// Renders the dialog and waits until it has read the native settings and
// moved the focus (which it does one display frame after the answer).
async function openDialog() {
  const onclose = vi.fn();
  const view = render(SettingsModal, { onclose });
  await waitFor(() => expect(document.activeElement).toBe(document.getElementById('ai-provider')));
  return { onclose, view, ...fields() };
}

async function chooseProvider(select, id) {
  await fireEvent.change(select, { target: { value: id } });
}

describe('SettingsModal', () => {
  let errorSpy;

  beforeEach(() => {
    errorSpy = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });

  afterEach(() => {
    cleanup();
    removeFakeNative();
    vi.restoreAllMocks();
    document.body.innerHTML = '';
  });

  it('draws the dialog with its fixed markup and texts', async () => {
    installFakeNative();
    const { backdrop, box, provider, key, model, closeButton, saveButton } = await openDialog();

    expect(backdrop.getAttribute('role')).toBe('dialog');
    expect(backdrop.getAttribute('aria-modal')).toBe('true');
    expect(backdrop.getAttribute('aria-labelledby')).toBe('settings-title');
    expect(backdrop.getAttribute('tabindex')).toBe('-1');
    expect(box.parentElement).toBe(backdrop);
    expect(box.querySelector('.modal-header h2#settings-title').textContent).toBe('Settings');
    expect(closeButton.classList.contains('close-btn')).toBe(true);
    expect(closeButton.textContent).toBe('\u00d7');

    const section = box.querySelector('.settings-section');
    expect([...section.querySelectorAll('label')].map((l) => [l.htmlFor, l.textContent])).toEqual([
      ['ai-provider', 'AI Provider:'],
      ['api-key', 'OpenAI API Key:'],
      ['ai-model', 'Model (optional):'],
    ]);
    expect([...provider.options].map((o) => [o.textContent, o.value])).toEqual([
      ['OpenAI', 'openai'],
      ['Anthropic', 'anthropic'],
      ['OpenRouter', 'openrouter'],
    ]);
    expect(key.type).toBe('password');
    expect(model.type).toBe('text');
    expect(model.placeholder).toBe('Leave blank for default');
    expect(saveButton.classList.contains('save-btn')).toBe(true);
    expect(section.lastElementChild).toBe(saveButton);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('opens on the stored provider with its key hidden, its model and the focus on the select', async () => {
    installFakeNative({ provider: 'anthropic', model: 'claude-opus', keys: { anthropic: 'sk-ant-secret' } });
    const { provider, key, model, keyLabel } = await openDialog();
    expect(provider.value).toBe('anthropic');
    expect(keyLabel.textContent).toBe('Anthropic API Key:');
    expect(key.type).toBe('password');
    expect(key.value).toBe('sk-ant-secret');
    expect(model.value).toBe('claude-opus');
    expect(document.activeElement).toBe(provider);
  });

  it.each([
    ['openai', 'OpenAI API Key:', 'sk-...'],
    ['anthropic', 'Anthropic API Key:', 'sk-ant-...'],
    ['openrouter', 'OpenRouter API Key:', 'sk-or-...'],
  ])('labels the key field for %s', async (id, label, placeholder) => {
    installFakeNative();
    const { provider, key, keyLabel } = await openDialog();
    await chooseProvider(provider, id);
    expect(keyLabel.textContent).toBe(label);
    expect(key.placeholder).toBe(placeholder);
  });

  it('shows no choice and a neutral label for a stored provider it does not know, and stores that id again', async () => {
    const native = installFakeNative({ provider: 'foo', model: 'bar', keys: { foo: 'k1' } });
    const { onclose, provider, key, keyLabel, saveButton } = await openDialog();
    expect(provider.selectedIndex).toBe(-1);
    expect(keyLabel.textContent).toBe('API Key:');
    expect(key.placeholder).toBe('Enter your API key');

    await fireEvent.click(saveButton);
    await waitFor(() => expect(onclose).toHaveBeenCalledTimes(1));
    expect(native.calls('set_ai_config')).toEqual([{ config: { provider: 'foo', model: 'bar', apiKey: 'k1' } }]);
  });

  it('empties key and model for another provider and brings them back for the stored one', async () => {
    installFakeNative({ provider: 'anthropic', model: 'claude-opus', keys: { anthropic: 'sk-ant-secret', openrouter: 'x' } });
    const { provider, key, model } = await openDialog();

    await chooseProvider(provider, 'openrouter');
    await waitFor(() => expect(key.value).toBe(''));
    expect(model.value).toBe('');

    await chooseProvider(provider, 'anthropic');
    await waitFor(() => expect(key.value).toBe('sk-ant-secret'));
    expect(model.value).toBe('claude-opus');
  });

  it('clears the error line on a provider change', async () => {
    installFakeNative();
    const { provider, saveButton } = await openDialog();
    await fireEvent.click(saveButton);
    expect(screen.getByRole('alert').textContent).toBe('Please enter an API key');
    await chooseProvider(provider, 'anthropic');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('keeps the typed texts when the settings cannot be read during a provider change', async () => {
    const native = installFakeNative();
    const { provider, key, model, saveButton } = await openDialog();
    await fireEvent.click(saveButton);
    await fireEvent.input(key, { target: { value: 'typed-key' } });
    await fireEvent.input(model, { target: { value: 'typed-model' } });
    native.fail('get_ai_config', 'Failed to read AI config: Is a directory (os error 21)');

    await chooseProvider(provider, 'openrouter');
    await waitFor(() => expect(native.calls('get_ai_config')).toHaveLength(2));
    await Promise.resolve();

    expect(screen.queryByRole('alert')).toBeNull();
    expect(key.value).toBe('typed-key');
    expect(model.value).toBe('typed-model');
  });

  it('saves the key and the model trimmed, a blank model as empty, and closes', async () => {
    const native = installFakeNative();
    const { onclose, provider, key, model, saveButton } = await openDialog();
    await chooseProvider(provider, 'openrouter');
    await fireEvent.input(key, { target: { value: '  sk-or-abc \t' } });
    await fireEvent.input(model, { target: { value: '   ' } });

    await fireEvent.click(saveButton);

    await waitFor(() => expect(onclose).toHaveBeenCalledTimes(1));
    expect(native.calls('set_ai_config')).toEqual([{ config: { provider: 'openrouter', model: '', apiKey: 'sk-or-abc' } }]);
    expect(native.state).toMatchObject({ provider: 'openrouter', model: '', keys: { openrouter: 'sk-or-abc' } });
  });

  it.each([
    ['empty', ''],
    ['only blanks', ' \t '],
  ])('refuses a key that is %s, even when one is stored, and sends nothing', async (_, typed) => {
    const native = installFakeNative({ provider: 'openai', keys: { openai: 'sk-stored' } });
    const { onclose, key, saveButton } = await openDialog();
    await fireEvent.input(key, { target: { value: typed } });

    await fireEvent.click(saveButton);

    const alert = screen.getByRole('alert');
    expect(alert.textContent).toBe('Please enter an API key');
    expect(alert.classList.contains('error-msg')).toBe(true);
    expect(native.calls('set_ai_config')).toHaveLength(0);
    expect(onclose).not.toHaveBeenCalled();
    expect(native.state.keys.openai).toBe('sk-stored');
  });

  it('stays open with its fields when saving fails', async () => {
    const native = installFakeNative();
    native.fail('set_ai_config', 'Failed to write machine key: Read-only file system (os error 30)');
    const { onclose, provider, key, model, saveButton } = await openDialog();
    await chooseProvider(provider, 'anthropic');
    await fireEvent.input(key, { target: { value: 'sk-ant-1' } });
    await fireEvent.input(model, { target: { value: 'claude-x' } });

    await fireEvent.click(saveButton);

    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Failed to save settings'));
    expect(onclose).not.toHaveBeenCalled();
    expect([provider.value, key.value, model.value]).toEqual(['anthropic', 'sk-ant-1', 'claude-x']);
    expect(errorSpy).toHaveBeenCalledWith(
      'Failed to save AI config:',
      'Failed to write machine key: Read-only file system (os error 30)',
    );

    // The next attempt starts with a cleared line and succeeds once the native half does.
    native.succeed('set_ai_config');
    await fireEvent.click(saveButton);
    await waitFor(() => expect(onclose).toHaveBeenCalledTimes(1));
  });

  it.each([
    ['the close button', ({ closeButton }) => fireEvent.click(closeButton)],
    ['a click on the dimmed area', ({ backdrop }) => fireEvent.click(backdrop)],
    ['Escape in a field', ({ key }) => fireEvent.keyDown(key, { key: 'Escape' })],
    ['Escape on the select', ({ provider }) => fireEvent.keyDown(provider, { key: 'Escape' })],
  ])('closes without saving on %s', async (_, act) => {
    const native = installFakeNative();
    const dialog = await openDialog();
    await fireEvent.input(dialog.key, { target: { value: 'never-saved' } });
    await act(dialog);
    expect(dialog.onclose).toHaveBeenCalledTimes(1);
    expect(native.calls('set_ai_config')).toHaveLength(0);
  });

  it.each([
    ['the dialog box', ({ box }) => box],
    ['the heading', () => document.getElementById('settings-title')],
    ['a field', ({ key }) => key],
  ])('does not close on a click inside %s', async (_, target) => {
    installFakeNative();
    const dialog = await openDialog();
    await fireEvent.click(target(dialog));
    expect(dialog.onclose).not.toHaveBeenCalled();
  });

  it('keeps the focus inside with Tab and Shift+Tab', async () => {
    installFakeNative();
    const { closeButton, saveButton, key } = await openDialog();

    saveButton.focus();
    expect(await fireEvent.keyDown(saveButton, { key: 'Tab' })).toBe(false);
    expect(document.activeElement).toBe(closeButton);

    expect(await fireEvent.keyDown(closeButton, { key: 'Tab', shiftKey: true })).toBe(false);
    expect(document.activeElement).toBe(saveButton);

    // In between, the browser moves the focus on its own.
    key.focus();
    expect(await fireEvent.keyDown(key, { key: 'Tab' })).toBe(true);
    expect(await fireEvent.keyDown(key, { key: 'Tab', shiftKey: true })).toBe(true);
    expect(document.activeElement).toBe(key);
  });

  it('gives the focus back to where it was when the dialog goes', async () => {
    installFakeNative();
    const opener = document.createElement('button');
    opener.textContent = 'opener';
    document.body.appendChild(opener);
    opener.focus();

    const { view } = await openDialog();
    expect(document.activeElement).not.toBe(opener);
    view.unmount();
    expect(document.activeElement).toBe(opener);
  });

  it('keeps its start values and the focus when the settings cannot be read on opening', async () => {
    const native = installFakeNative({ provider: 'anthropic', model: 'm', keys: { anthropic: 'k' } });
    native.fail('get_ai_config', 'Failed to read AI config: Permission denied (os error 13)');
    const opener = document.createElement('input');
    document.body.appendChild(opener);
    opener.focus();

    render(SettingsModal, { onclose: vi.fn() });
    await waitFor(() => expect(native.calls('get_ai_config')).toHaveLength(1));
    await new Promise((resolve) => requestAnimationFrame(resolve));

    const { provider, key, model } = fields();
    expect([provider.value, key.value, model.value]).toEqual(['openai', '', '']);
    expect(document.activeElement).toBe(opener);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('lets the answer read on opening win over a provider change made before it arrived', async () => {
    const native = installFakeNative({ provider: 'anthropic', model: 'claude-x', keys: { anthropic: 'sk-ant' } });
    const release = native.hold('get_ai_config');
    render(SettingsModal, { onclose: vi.fn() });
    const { provider, key } = fields();
    await chooseProvider(provider, 'openrouter');
    await waitFor(() => expect(native.calls('get_ai_config')).toHaveLength(2));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(provider.value).toBe('openrouter');
    release();
    await waitFor(() => expect(document.activeElement).toBe(provider));
    expect(provider.value).toBe('anthropic');
    expect(key.value).toBe('sk-ant');
  });

  it('shows the built-in settings outside the application shell and closes on Save', async () => {
    const { onclose, provider, key, model, keyLabel, saveButton } = await openDialog();
    expect([provider.value, key.value, model.value, keyLabel.textContent]).toEqual(['openai', '', '', 'OpenAI API Key:']);
    await fireEvent.input(key, { target: { value: 'sk-anything' } });
    await fireEvent.click(saveButton);
    await waitFor(() => expect(onclose).toHaveBeenCalledTimes(1));
  });
});
