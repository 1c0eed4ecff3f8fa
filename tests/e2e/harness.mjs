// End-to-end harness: runs the real program (the test entry binary) on its own
// Xvfb display with temporary HOME and XDG folders, driven by WebKitWebDriver
// over plain HTTP. See README.md in this folder for how to use it.

import { spawn, execFile } from 'node:child_process';
import { mkdtemp, mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';

const run = promisify(execFile);

export const E2E_BINARY = process.env.JOTTIQUE_E2E_BINARY;
export const PROGRAM_BINARY = process.env.JOTTIQUE_BINARY;

const STARTUP_ATTEMPTS = 3;
const DRIVER_READY_MS = 20000;
const SESSION_MS = 60000;
const PAGE_READY_MS = 30000;
const SCRIPT_MS = 30000;

function requireBinary() {
  if (!E2E_BINARY) throw new Error('JOTTIQUE_E2E_BINARY is not set (run the tests through ctest)');
  return E2E_BINARY;
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForExit(child, ms, event = 'exit') {
  if (child.exitCode !== null || child.signalCode !== null) {
    if (event === 'exit' || child.stdout === null || child.stdout.readableEnded) return true;
  }
  return Promise.race([
    new Promise((resolve) => child.once(event, () => resolve(true))),
    sleep(ms, undefined, { ref: false }).then(() => false),
  ]);
}

async function stopProcess(child, ms = 5000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  if (!(await waitForExit(child, ms))) {
    child.kill('SIGKILL');
    await waitForExit(child, ms);
  }
}

// A virtual display of its own: Xvfb picks a free display number itself.
export async function startDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let errors = '';
  xvfb.stderr.on('data', (d) => { errors += d; });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start: ' + errors)), 20000);
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(text.trim());
      }
    });
    xvfb.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb exited with ${code}: ${errors}`));
    });
  });
  return {
    display: ':' + number,
    async stop() {
      await stopProcess(xvfb);
    },
  };
}

// Temporary HOME with its XDG folders, so no test touches a real user's files.
export async function makeHome() {
  const home = await mkdtemp(join(tmpdir(), 'jottique-e2e-'));
  const folders = {
    home,
    configHome: join(home, '.config'),
    dataHome: join(home, '.local', 'share'),
    cacheHome: join(home, '.cache'),
    runtimeDir: join(home, 'runtime'),
  };
  for (const dir of Object.values(folders)) await mkdir(dir, { recursive: true, mode: 0o700 });
  return folders;
}

function programEnv(display, folders, extra = {}) {
  return {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    DISPLAY: display,
    HOME: folders.home,
    XDG_CONFIG_HOME: folders.configHome,
    XDG_DATA_HOME: folders.dataHome,
    XDG_CACHE_HOME: folders.cacheHome,
    XDG_RUNTIME_DIR: folders.runtimeDir,
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
    // No session bus: otherwise GLib autolaunches a dbus-daemon that outlives
    // the test and holds its output pipes open.
    DBUS_SESSION_BUS_ADDRESS: 'disabled:',
    ...extra,
  };
}

class WebDriverError extends Error {}

async function wd(base, method, path, body, ms = SCRIPT_MS + 10000) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(ms),
  });
  const json = await response.json().catch(() => ({}));
  if (!response.ok) {
    const v = json.value || {};
    throw new WebDriverError(`${method} ${path}: ${v.error || response.status}: ${v.message || ''}`);
  }
  return json.value;
}

// The running program under WebDriver. Create it with startApp().
export class App {
  constructor(display, folders, args, env, binary, attached = false) {
    this.display = display;
    this.folders = folders;
    this.args = args;
    this.env = env;
    this.binary = binary;
    this.attached = attached;
    this.driver = null;
    this.program = null;
    this.base = null;
    this.session = null;
    this.log = '';
  }

  get home() { return this.folders.home; }
  get configHome() { return this.folders.configHome; }
  get dataHome() { return this.folders.dataHome; }
  // The program's own folder of small files: $XDG_CONFIG_HOME/com.torvek.jottique
  get appFolder() { return join(this.folders.configHome, 'com.torvek.jottique'); }

  async #launch() {
    const port = await freePort();
    this.base = `http://127.0.0.1:${port}`;
    const driverArgs = [`--port=${port}`, '--host=127.0.0.1'];
    if (this.attached) {
      // The program runs on its own, its inspector server open to the driver.
      const target = `127.0.0.1:${await freePort()}`;
      this.program = spawn(this.binary || requireBinary(), this.args, {
        env: programEnv(this.display, this.folders, { ...this.env, WEBKIT_INSPECTOR_SERVER: target }),
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      this.program.stdout.on('data', (d) => { this.log += d; });
      this.program.stderr.on('data', (d) => { this.log += d; });
      driverArgs.push(`--target=${target}`);
    }
    this.driver = spawn('WebKitWebDriver', driverArgs, {
      env: programEnv(this.display, this.folders, this.env),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.driver.stdout.on('data', (d) => { this.log += d; });
    this.driver.stderr.on('data', (d) => { this.log += d; });
    const deadline = Date.now() + DRIVER_READY_MS;
    for (;;) {
      try {
        const status = await wd(this.base, 'GET', '/status', undefined, 2000);
        if (status && status.ready !== false) break;
      } catch {
        // not listening yet
      }
      if (Date.now() > deadline) throw new Error('WebKitWebDriver did not become ready\n' + this.log);
      await sleep(100);
    }
    await this.#newSession();
  }

  async #newSession() {
    const browserOptions = this.attached ? {} : { binary: this.binary || requireBinary(), args: this.args };
    const capabilities = {
      alwaysMatch: {
        'webkitgtk:browserOptions': browserOptions,
        timeouts: { script: SCRIPT_MS, pageLoad: PAGE_READY_MS, implicit: 0 },
      },
    };
    // An attached program may not listen yet.
    const deadline = Date.now() + SESSION_MS;
    for (;;) {
      try {
        this.session = (await wd(this.base, 'POST', '/session', { capabilities }, SESSION_MS)).sessionId;
        break;
      } catch (e) {
        if (!this.attached || Date.now() > deadline) throw e;
        await sleep(200);
      }
    }
    const ready = Date.now() + PAGE_READY_MS;
    while (!(await this.execute(
      'return document.readyState === "complete" && !!window.__JOTTIQUE_IPC__;').catch(() => false))) {
      if (Date.now() > ready) throw new Error('the page did not load\n' + this.log);
      await sleep(100);
    }
  }

  // Starts the program; retries a failed WebDriver start-up.
  async start() {
    let lastError;
    for (let attempt = 1; attempt <= STARTUP_ATTEMPTS; ++attempt) {
      try {
        await this.#launch();
        return this;
      } catch (e) {
        lastError = e;
        await this.#teardown();
        if (attempt < STARTUP_ATTEMPTS) {
          // A retried start can hide a slow or flaky start-up: leave a trace of it.
          const reason = String(e?.message ?? e).split('\n')[0];
          process.stderr.write(`harness: start attempt ${attempt} of ${STARTUP_ATTEMPTS} failed (${reason}); retrying\n`);
          await sleep(500 * attempt);
        }
      }
    }
    throw lastError;
  }

  async #teardown() {
    if (this.session) {
      await wd(this.base, 'DELETE', `/session/${this.session}`, undefined, 15000).catch(() => {});
      this.session = null;
    }
    await stopProcess(this.driver);
    this.driver = null;
    await stopProcess(this.program);
    this.program = null;
  }

  // A new WebDriver session with the same (attached) program, whose page is
  // loaded: WebDriver ends its session when the page's process ends.
  async reconnect() {
    if (!this.attached) throw new Error('reconnect() needs startApp({ attached: true })');
    if (this.session) await wd(this.base, 'DELETE', `/session/${this.session}`, undefined, 15000).catch(() => {});
    this.session = null;
    await this.#newSession();
  }

  // The ids of the program's web page processes (attached programs only).
  async pageProcesses() {
    if (!this.program) throw new Error('pageProcesses() needs startApp({ attached: true })');
    const { stdout } = await run('pgrep', ['-P', String(this.program.pid), '-f', 'WebKitWebProcess'])
      .catch(() => ({ stdout: '' }));
    return stdout.split('\n').filter(Boolean).map(Number);
  }

  // Closes the program (its window closes with the session).
  async stop() {
    await this.#teardown();
  }

  // Stops and starts again with the same HOME (persistence tests).
  async restart() {
    await this.stop();
    return this.start();
  }

  // Raw WebDriver command within the session: app.webdriver('GET', '/title').
  webdriver(method, path, body) {
    return wd(this.base, method, `/session/${this.session}${path}`, body);
  }

  // Runs a synchronous page script (a function body; use `return`).
  execute(script, ...args) {
    return this.webdriver('POST', '/execute/sync', { script, args });
  }

  // Runs an asynchronous page script; it ends by calling arguments[arguments.length - 1].
  executeAsync(script, ...args) {
    return this.webdriver('POST', '/execute/async', { script, args });
  }

  // Calls a command from the page: {ok: true, value} or {ok: false, error}
  // (error is the plain text the page's promise rejected with).
  call(cmd, args = {}) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__JOTTIQUE_IPC__.invoke(arguments[0], arguments[1]).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (error) => done({ ok: false, error, errorType: typeof error }));`,
      cmd, args);
  }

  // Like call(), but resolves with the value and throws on a rejection.
  async invoke(cmd, args = {}) {
    const answer = await this.call(cmd, args);
    if (!answer.ok) throw new Error(`${cmd} rejected: ${answer.error}`);
    return answer.value;
  }

  // Waits until the program has handled everything the page sent it so far, including what the
  // page's pending zero-delay timers send (a navigation it scheduled, say): the program handles the
  // page's messages in arrival order, and this command leaves the page from a later timer.
  settle() {
    return this.executeAsync(`
      const done = arguments[arguments.length - 1];
      setTimeout(() => window.__JOTTIQUE_IPC__.invoke('plugin:app|name').then(() => done(null), done), 0);`);
  }

  // Emits a native event to the page's listeners; true when one was reached.
  emit(event, payload = null) {
    return this.invoke('e2e_emit', { event, payload });
  }

  // Title, inner size, focus, open message boxes ({title, text}) of the main window.
  windowState() {
    return this.invoke('e2e_window');
  }

  closeMessageBoxes() {
    return this.invoke('e2e_close_message_boxes');
  }

  // Polls fn() until it returns a truthy value; returns it.
  async waitFor(fn, { timeoutMs = 15000, intervalMs = 100, what = 'condition' } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await fn();
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await sleep(intervalMs);
    }
  }

  xdotool(...args) {
    return run('xdotool', args, { env: { ...process.env, DISPLAY: this.display }, timeout: 15000 });
  }

  // The X window id of the main window.
  async windowId() {
    const { stdout } = await this.xdotool('search', '--sync', '--onlyvisible', '--name', '^Jottique$');
    return stdout.trim().split('\n')[0];
  }

  // Real key presses through X (menu accelerators see these, unlike WebDriver
  // keys): app.pressKeys('ctrl+s'), app.pressKeys('ctrl+shift+z', 'Escape').
  async pressKeys(...keys) {
    const id = await this.windowId();
    await this.xdotool('windowactivate', '--sync', id).catch(() => this.xdotool('windowfocus', '--sync', id));
    await this.xdotool('key', '--clearmodifiers', '--window', id, '--delay', '50', ...keys)
      .catch(() => this.xdotool('key', '--clearmodifiers', '--delay', '50', ...keys));
  }

  // The X window id of a visible window by its exact title (a dialog, say),
  // waiting for it to appear.
  async windowNamed(title, timeoutMs = 15000) {
    const pattern = '^' + title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '$';
    return this.waitFor(async () => {
      const found = await this.xdotool('search', '--onlyvisible', '--name', pattern).catch(() => ({ stdout: '' }));
      return found.stdout.trim().split('\n').filter(Boolean).pop();
    }, { timeoutMs, what: `a window titled "${title}"` });
  }

  // Focuses a window (there is no window manager) and sends real key presses.
  async pressKeysIn(windowId, ...keys) {
    await this.xdotool('windowfocus', '--sync', windowId).catch(() => {});
    await this.xdotool('key', '--clearmodifiers', '--delay', '50', ...keys);
  }

  // Types text with real key presses into whatever has focus.
  async typeText(text) {
    const id = await this.windowId();
    await this.xdotool('windowfocus', '--sync', id).catch(() => {});
    await this.xdotool('type', '--delay', '20', text);
  }

  // A PNG of the whole display (dialogs included), written to file.
  async screenshot(file) {
    await run('import', ['-window', 'root', file], {
      env: { ...process.env, DISPLAY: this.display }, timeout: 30000,
    });
    return file;
  }

  // A PNG of the page only, through WebDriver; returns a Buffer.
  async pageScreenshot() {
    return Buffer.from(await this.webdriver('GET', '/screenshot'), 'base64');
  }

  // Reads a file under HOME (relative paths) or anywhere (absolute).
  readFile(path, encoding = 'utf8') {
    return readFile(path.startsWith('/') ? path : join(this.home, path), encoding);
  }

  writeFile(path, content) {
    return writeFile(path.startsWith('/') ? path : join(this.home, path), content);
  }
}

// Starts a display, a temporary HOME and the program. Options:
//   args: extra arguments for the test entry binary (e.g. ['--ai-base=http://127.0.0.1:PORT'])
//   env: extra environment variables
//   folders: reuse the HOME of an earlier run (from app.folders)
//   binary: what WebDriver starts instead of the test entry binary (a wrapper)
//   attached: the harness starts the program and WebDriver attaches to it, so
//     that reconnect() can reach it again after its page's process ended
// Returns the App; call close() on it (or the returned close) at the end.
export async function startApp({ args = [], env = {}, folders, binary, attached = false } = {}) {
  const display = await startDisplay();
  const home = folders || (await makeHome());
  const app = new App(display.display, home, args, env, binary, attached);
  app.close = async () => {
    await app.stop().catch(() => {});
    await display.stop();
    if (!folders) await rm(home.home, { recursive: true, force: true });
  };
  try {
    await app.start();
  } catch (e) {
    await app.close();
    throw e;
  }
  return app;
}

// Runs a binary directly (no WebDriver) on its own display with a temporary
// HOME; resolves with {code, signal, stdout, stderr}. Kills it after timeoutMs.
export async function runProgram({ binary = requireBinary(), args = [], env = {}, timeoutMs = 60000 } = {}) {
  const display = await startDisplay();
  const folders = await makeHome();
  try {
    const child = spawn(binary, args, {
      env: programEnv(display.display, folders, env),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    const exited = await waitForExit(child, timeoutMs, 'close');
    if (!exited) await stopProcess(child);
    return { code: child.exitCode, signal: child.signalCode, stdout, stderr, timedOut: !exited, folders };
  } finally {
    await display.stop();
    await rm(folders.home, { recursive: true, force: true });
  }
}
