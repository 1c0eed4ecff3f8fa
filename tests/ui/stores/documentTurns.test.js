import { describe, test, expect } from 'vitest';
import { inTurn, saveInTurn } from '../../../ui/stores/documentTurns.js';

function gate() {
  let open;
  const opened = new Promise((resolve) => { open = resolve; });
  return { opened, open };
}

describe('documentTurns', () => {
  test('a step starts at once when none runs, else after the ones before, a refused one too', async () => {
    const order = [];
    const first = gate();
    const one = inTurn(async () => {
      order.push('one starts');
      await first.opened;
      throw 'Failed to write file: refused';
    });
    expect(order).toEqual(['one starts']);
    const two = inTurn(async () => order.push('two'));
    expect(order).toEqual(['one starts']);
    first.open();
    await expect(one).rejects.toBe('Failed to write file: refused');
    await two;
    expect(order).toEqual(['one starts', 'two']);
  });

  test('saves asked for while one waits for its turn are that one', async () => {
    const running = gate();
    const blocker = inTurn(() => running.opened);
    let saves = 0;
    const save = async () => { saves += 1; };
    const a = saveInTurn(save);
    const b = saveInTurn(save);
    expect(b).toBe(a);
    running.open();
    await Promise.all([blocker, a, b]);
    expect(saves).toBe(1);
    // Once it has started, the next save is a new one.
    await saveInTurn(save);
    expect(saves).toBe(2);
  });
});
