// A virtual display and a temporary HOME for the benchmarks' own programs (the floors and the
// start-up entry), with the environment they run in; stop() ends the display and removes the HOME.

import { rmSync } from 'node:fs';
import { startDisplay, makeHome } from '../tests/e2e/harness.mjs';

export async function startBareSession() {
  const display = await startDisplay();
  const home = await makeHome();
  const env = {
    PATH: process.env.PATH, LANG: 'C.UTF-8', DISPLAY: display.display, HOME: home.home,
    XDG_CONFIG_HOME: home.configHome, XDG_DATA_HOME: home.dataHome, XDG_CACHE_HOME: home.cacheHome,
    XDG_RUNTIME_DIR: home.runtimeDir, NO_AT_BRIDGE: '1', DBUS_SESSION_BUS_ADDRESS: 'disabled:',
  };
  return {
    env,
    home,
    async stop() {
      await display.stop();
      rmSync(home.home, { recursive: true, force: true });
    },
  };
}
