// The steps that write the open document or change which document is open (a save, Save As, an
// open, a new document) take turns, in the order they were asked for: a save never overtakes an
// earlier one, whatever is refused and sent again on the way, and a change made while a Save As
// completes is saved after it, to the new file.
//
// Exports:
//   inTurn(step)       runs `step` (an async function) once every step asked for before it has
//                      ended, at once when none is running; resolves or rejects as the step does
//   saveInTurn(save)   the same for a save of the whole document, which sends the document as it
//                      is when its turn comes: a save asked for while another still waits for its
//                      turn is that one (the same promise)

let last = null; // the end of the last step asked for, while one runs or waits
let waitingSave = null;

export function inTurn(step) {
  const run = last ? last.then(() => step()) : step();
  const ended = Promise.resolve(run).then(() => {}, () => {});
  last = ended;
  ended.then(() => {
    if (last === ended) last = null;
  });
  return run;
}

export function saveInTurn(save) {
  if (waitingSave) return waitingSave;
  const waits = last !== null;
  const run = inTurn(() => {
    waitingSave = null;
    return save();
  });
  if (waits) waitingSave = run;
  return run;
}
