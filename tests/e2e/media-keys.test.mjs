// Both editions pressed from Chromium, beside a stand-in player that holds no
// hot key (a player that obeys only the keyboard's media keys), then beside
// one that holds the six chords (a player set up with the table): each press
// reaches the keyboard as exactly one group of key events, the button's media
// key or its chord, never both.
//
//   DISPLAY=:NN node --test --test-concurrency=1 tests/e2e/media-keys.test.mjs
import assert from 'node:assert/strict';
import { after, describe, test } from 'node:test';

import { openBrowser } from './lib/browsers.mjs';
import { CHORD_LETTER } from './lib/buttons.mjs';
import { sleep, startEdition, startFakePlayer, stopWine, waitUntil } from './lib/harness.mjs';

const PAGE_URL = 'http://127.0.0.1/';
const KEYS_TIMEOUT_MS = 10_000;
// Long enough for a second group, sent right after the first, to show.
const SETTLE_MS = 700;

// The key events of one group, as the player's hook logs them.
const tap = (vk, times = 1) => Array.from({ length: times }, () => [`down 0x${vk.toString(16)}`, `up 0x${vk.toString(16)}`]).flat();
const chord = (letter) => {
  const keys = [0x11, 0x12, letter.charCodeAt(0)].map((vk) => vk.toString(16));
  return [...keys.map((vk) => `down 0x${vk}`), ...keys.map((vk) => `up 0x${vk}`)];
};
const VK_VOLUME_UP = 0xaf;
const VK_MEDIA_NEXT_TRACK = 0xb0;
const VK_MEDIA_PLAY_PAUSE = 0xb3;

// What each pressed button sends where no program holds its chord.
const WITHOUT_HOT_KEYS = [
  { label: '下一首', keys: tap(VK_MEDIA_NEXT_TRACK) },
  { label: '音量加', keys: tap(VK_VOLUME_UP, 5) },
  { label: '喜欢歌曲', keys: chord('L') },
  { label: '播放/暂停', keys: tap(VK_MEDIA_PLAY_PAUSE) },
];
const WITH_HOT_KEYS = ['下一首', '音量加', '喜欢歌曲'].map((label) => ({ label, keys: chord(CHORD_LETTER[label]) }));

// Presses the button and resolves to the key events the player saw after it.
async function keysOfPress(browser, player, label, expectedCount) {
  const before = player.keyEvents().length;
  await browser.pressButton(label);
  const events = () => player.keyEvents().slice(before);
  await waitUntil(() => events().length >= expectedCount, KEYS_TIMEOUT_MS, () => `${expectedCount} key events after ${label}, have ${events().length}`);
  await sleep(SETTLE_MS);
  return events().map((e) => `${e.down ? 'down' : 'up'} 0x${e.vk.toString(16)}`);
}

after(stopWine);

// The stand-in player, the edition, and Chromium on the page, for one test;
// each stopped after it, whatever happened.
async function withPage(edition, playerOptions, run) {
  const player = await startFakePlayer(playerOptions);
  let relay;
  let browser;
  try {
    relay = await startEdition(edition);
    browser = await openBrowser('chromium');
    await browser.goto(PAGE_URL);
    await run(browser, player);
  } finally {
    await browser?.close();
    await relay?.stop();
    await player.stop();
  }
}

for (const edition of ['hotkey_relay_lite', 'hotkey_relay']) {
  describe(`${edition}: presses by media key or by chord`, () => {
    test('without a program holding the chords, each press sends its media key once, "like" its chord', () =>
      withPage(edition, { hotKeys: 'none' }, async (browser, player) => {
        for (const { label, keys } of WITHOUT_HOT_KEYS) {
          assert.deepEqual(await keysOfPress(browser, player, label, keys.length), keys, `after ${label}`);
        }
        assert.deepEqual(player.hotkeys(), [], 'no hot key held, none heard');
      }));

    test('with a program holding the six chords, each press plays its chord only', () =>
      withPage(edition, undefined, async (browser, player) => {
        for (const { label, keys } of WITH_HOT_KEYS) {
          assert.deepEqual(await keysOfPress(browser, player, label, keys.length), keys, `after ${label}`);
        }
        assert.deepEqual(await player.waitForChords(WITH_HOT_KEYS.length), WITH_HOT_KEYS.map(({ label }) => CHORD_LETTER[label]));
      }));
  });
}
