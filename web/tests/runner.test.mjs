// The show's runner (web/page/zeb-show.js) without a browser: the rule for how much sound a
// top-up renders, which decides whether a slow device loses slots or its sound runs dry.
//   node --test web/tests/runner.test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const runnerFile = path.join(path.dirname(fileURLToPath(import.meta.url)), '../page/zeb-show.js');

// The runner as the page loads it where no worker can take the canvas: a plain script.
function loadRunner() {
  const context = { self: {}, performance };
  vm.runInNewContext(fs.readFileSync(runnerFile, 'utf8'), context, { filename: runnerFile });
  return context.self.ZebShowRunner;
}

test('a top-up fills to 8192 frames ahead, within the time a pass left while the stream has leeway', () => {
  const { topUpFrames } = loadRunner();
  // [ahead, budgetMs (null: not after a pass), msPerFrame, frames rendered, why]
  const cases = [
    [7500, 20, 0.001, 0, 'less than a batch missing: nothing, even with time to spare'],
    [7500, null, 0, 0, 'less than a batch missing, anywhere'],
    [3000, null, 0.001, 5192, 'less than 4096 ahead: all that is missing, wherever it is asked'],
    [3000, -5, 0.01, 5192, 'less than 4096 ahead: all that is missing, after a pass that overran'],
    [5000, null, 0.001, 0, 'more than 4096 ahead: not outside the time after a pass'],
    [5000, -5, 0.01, 3192, 'less than 6144 ahead: all that is missing, though the pass left no time'],
    [6144, 10, 0.005, 2000, 'with leeway: what the time holds'],
    [7000, 1.5, 0.001, 1192, 'with leeway and more time than needed: all that is missing'],
    [7000, 0.9, 0.001, 0, 'with leeway and time for less than a batch: left to a later pass'],
    [7000, -3, 0.001, 0, 'with leeway after a pass that overran: left to a later pass'],
    [7000, 0.1, 0, 1192, 'the cost not yet known: all that is missing'],
  ];
  for (const [ahead, budget, perFrame, frames, why] of cases) {
    assert.equal(topUpFrames(ahead, budget, perFrame), frames, `${why} (ahead ${ahead}, ${budget} ms, ${perFrame} ms a frame)`);
  }
});
