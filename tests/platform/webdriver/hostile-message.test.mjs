// Hostile messages posted by the page into the real window's bridge: refused by the host with a
// clear reason, and the program goes on answering.
//   PROGRAM=build/tests/platform/tolvaric-window-test node --test hostile-message.test.mjs
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {Driver, freshDataHome, removeDataHome, waitFor, withSession} from './driver.mjs';

const program = process.env.PROGRAM;
assert.ok(program, 'PROGRAM must name the program under test');

let dataHome;
let driver;

before(async () => {
  dataHome = freshDataHome();
  driver = await Driver.start(dataHome);
});

after(async () => {
  await driver?.stop();
  if (dataHome) removeDataHome(dataHome);
});

const pageReady = (session) => waitFor('the test page', () => session.executeAsync(
    'const done = arguments[0]; (window.__testReady || Promise.resolve(false)).then(done, () => done(false));'));

// Posts the text straight to the host's message handler (what the bridge does underneath, without
// its JSON.stringify, which could not write such a value) and reports {reply} or {refused}.
const post = (session, text) => session.executeAsync(
    `const [text, done] = arguments;
     window.webkit.messageHandlers.tolvaric.postMessage(text).then(
         (reply) => done({reply}),
         (error) => done({refused: error instanceof Error ? error.message : String(error)}));`,
    [text]);

// A message whose args hold `depth` nested arrays, built in the page.
const nestedMessage = (session, depth, closed = true) => session.executeAsync(
    `const [depth, closed, done] = arguments;
     const text = '{"command":"fmod_busy","args":' + '['.repeat(depth) +
                  (closed ? ']'.repeat(depth) + '}' : '');
     window.webkit.messageHandlers.tolvaric.postMessage(text).then(
         (reply) => done({reply}),
         (error) => done({refused: error instanceof Error ? error.message : String(error)}));`,
    [depth, closed]);

test('a message nested a million levels deep is refused and the program lives on', async () => {
  await withSession(driver, program, async (session) => {
    assert.equal(await pageReady(session), true);
    const tooDeep = {refused: 'args nested deeper than 128 levels'};
    assert.deepEqual(await nestedMessage(session, 1000000), tooDeep);
    assert.deepEqual(await nestedMessage(session, 1000000, false), tooDeep);
    // The args value is the first level: 128 arrays are the most it may be.
    assert.deepEqual(await nestedMessage(session, 129), tooDeep);
    assert.deepEqual(await nestedMessage(session, 128), {reply: 'false'});
    // Malformed text is still the host's plain refusal.
    assert.deepEqual(await post(session, '{"command":"fmod_busy","args":{"x":"\\ud800"}}'),
                     {refused: 'invalid message'});
    // Through the page's own bridge, and still alive.
    assert.deepEqual(await session.invoke('fmod_busy', {}), {reply: false});
  });
});
