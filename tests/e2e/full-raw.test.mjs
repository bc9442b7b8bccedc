// hotkey_relay over raw TCP: the fake player listens for the chords, a test
// window stands in for the player's window and is picked as the song source
// through the program's own picker, and the shutdown command is the recording
// stand-in.
//
//   DISPLAY=:NN node --test --test-concurrency=1 tests/e2e/full-raw.test.mjs
//
// Needs the Windows build (BUILD_WIN) with its test tools, a running X server
// and port 80.
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  breakShutdownCommand,
  BUILD_WIN,
  CONTROLS,
  exchange,
  fastTaps,
  SYSTEM_SHUTDOWN,
  rawRequest,
  relayWindow,
  sleep,
  startEdition,
  startFakePlayer,
  startTitleWindow,
  stopWine,
  toolExe,
  waitUntil,
} from './lib/harness.mjs';
import { ANSWER_HEADER, assertRefusedWhole, BUTTONS, NOT_IN_FRAMES, REDIRECT_ANSWER, SHUTDOWN_TOKEN } from './lib/buttons.mjs';

const [J, P, K, U] = BUTTONS.map((b) => b.token);
const SHUTDOWN = SHUTDOWN_TOKEN;
const DEFAULT_PASSWORD = '7395';
const SHUTDOWN_COMMAND_LINE = 'shutdown -s -t 0';

const HEADER = ANSWER_HEADER;
const TITLE_OPEN = Buffer.from('<p style="font-size:30px;color:#ff0000"><b>');
const TITLE_CLOSE = Buffer.from('</b></p><p style="font-size:40px"><b>Tavrelo</b></p>');
const CONTROL_PAGE_BYTES_WITHOUT_TITLE = 2117;
const SHUTDOWN_DONE_BYTES = 135;
const WRONG_PASSWORD_BYTES = 131;
const ALERT_PAGE_START = '<html>\r\n<head>\r\n<script>\r\n';
const gbk = (token) => Buffer.from(token.replaceAll('%', ''), 'hex');
const ALERT_DONE = Buffer.concat([Buffer.from('alert("'), gbk('%B9%D8%BB%FA%D6%B4%D0%D0%B3%C9%B9%A6%A3%A1'), Buffer.from('");')]); // 关机执行成功！
const ALERT_WRONG = Buffer.concat([Buffer.from('alert("'), gbk('%C3%DC%C2%EB%B4%ED%CE%F3%A3%A1'), Buffer.from('");')]); // 密码错误！

// How long each press's answer may wait for the song title to change: the
// song changes with previous and next, some players show play/pause in the
// title, the volume and "like" leave it alone.
const TITLE_WAIT_MS = { J: 1000, P: 300, K: 1000, U: 0, L: 0, I: 0 };
// Generous: Wine's timers and a busy machine. The strict figures are the benchmark's.
const AT_ONCE_MS = 200;
const LATE_MS = 400;
const CLOCK_SLACK_MS = 2; // Date.now() is whole milliseconds
const NO_ANSWER_WAIT_MS = 1500;

const SONG = 'Test Song - Artist';

const post = (body, { method = 'POST', path: target = '/', headers = '' } = {}) =>
  `${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n` +
  `Content-Length: ${Buffer.byteLength(body, 'latin1')}\r\n${headers}\r\n${body}`;
const press = (token, password = '') => post(`run_s=${token}&psw_s=${password}`);
const get = (target = '/') => `GET ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n`;
const GET_PAGE = 'GET / HTTP/1.0\r\n\r\n';

// ---- reading answers -----------------------------------------------------------

// The one header block, then what follows it.
function bodyOf(answer) {
  assert.ok(answer.closedByServer, 'the server closes the connection after its answer');
  assert.ok(answer.data.subarray(0, HEADER.length).equals(HEADER), `header block: ${JSON.stringify(answer.data.subarray(0, 120).toString('latin1'))}`);
  const body = answer.data.subarray(HEADER.length);
  assert.equal(body.indexOf('HTTP/1.0'), -1, 'no second header block');
  return body;
}

// A whole control page: its raw title bytes.
function controlPageTitle(page) {
  const text = page.toString('latin1');
  assert.ok(text.startsWith('<html>\r\n <head>\r\n'), 'the control page starts the document');
  assert.ok(text.endsWith('   </html>'), 'the control page ends with its closing tag and nothing after it');
  assert.match(text, /<title>Tavrelo<\/title>/);
  for (const { name, token } of [...BUTTONS, { name: 'shutdown', token: SHUTDOWN }])
    assert.ok(page.includes(gbk(token)), `the page offers the ${name} button`);
  const start = page.indexOf(TITLE_OPEN);
  const end = page.indexOf(TITLE_CLOSE);
  assert.ok(start > 0 && end > start, 'the title line is in place');
  const title = page.subarray(start + TITLE_OPEN.length, end);
  assert.equal(page.length, CONTROL_PAGE_BYTES_WITHOUT_TITLE + title.length, 'page length');
  return title;
}

const ENTITIES = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };
const gbkDecoder = new TextDecoder('gbk', { fatal: true });

// The title as a browser shows it: GBK text with character references. Also
// checks that nothing in it can be read as markup.
function shownTitle(raw) {
  const text = raw.toString('latin1');
  assert.doesNotMatch(text, /[<>"']/, `markup characters are escaped in ${JSON.stringify(text)}`);
  const reference = /&(?:#(\d+)|#x([0-9a-f]+)|(lt|gt|amp|quot|apos));/gi;
  assert.doesNotMatch(text.replace(reference, ''), /&/, `every "&" starts a reference in ${JSON.stringify(text)}`);
  let shown = '';
  let last = 0;
  for (const match of text.matchAll(reference)) {
    shown += gbkDecoder.decode(raw.subarray(last, match.index));
    shown += match[3] ? ENTITIES[match[3].toLowerCase()] : String.fromCodePoint(parseInt(match[1] ?? match[2], match[1] ? 10 : 16));
    last = match.index + match[0].length;
  }
  return shown + gbkDecoder.decode(raw.subarray(last));
}

function assertControlPage(answer, title) {
  const raw = controlPageTitle(bodyOf(answer));
  assert.equal(shownTitle(raw), title, 'the title on the page');
  return raw;
}

// The alerts that refuse a shutdown press, each followed by the page.
const REFUSED = {
  wrongPassword: '密码错误！',
  tooManyTries: '尝试次数过多，请一分钟后再试！',
  anotherSite: '关机请求来自其他网站的页面，已拒绝！',
  commandFailed: '关机失败：无法启动关机命令，电脑没有关机！',
  commandEndedWith5: '关机失败：关机命令返回错误代码 5，电脑没有关机！',
};

function assertRefused(answer, title, message = REFUSED.wrongPassword) {
  const body = bodyOf(answer);
  const alertEnd = body.indexOf('</html>') + '</html>'.length;
  const alert = body.subarray(0, alertEnd);
  assert.ok(alert.toString('latin1').startsWith(ALERT_PAGE_START), 'an alert page comes first');
  assert.ok(gbkDecoder.decode(alert).includes(`alert("${message}");`), `it says ${message}: ${gbkDecoder.decode(alert)}`);
  if (message === REFUSED.wrongPassword) assert.equal(alert.length, WRONG_PASSWORD_BYTES);
  assert.equal(shownTitle(controlPageTitle(body.subarray(alertEnd))), title, 'then the control page');
}

// The answer to a request whose Host does not name this PC.
function assertForbidden(answer) {
  assert.ok(answer.closedByServer, 'the server closes the connection after its answer');
  const text = answer.data.toString('latin1');
  assert.ok(text.startsWith('HTTP/1.0 403 Forbidden\r\n'), `a refusal: ${JSON.stringify(text.slice(0, 60))}`);
  assert.ok(text.slice(0, text.indexOf('\r\n\r\n') + 2).includes(NOT_IN_FRAMES), 'not to be shown in a frame');
  const body = answer.data.subarray(answer.data.indexOf('\r\n\r\n') + 4);
  assert.match(gbkDecoder.decode(body), /遥控页面只能用电脑的地址或电脑名打开/);
}

function assertShutdownDone(answer) {
  const body = bodyOf(answer);
  assert.equal(body.length, SHUTDOWN_DONE_BYTES, 'the shutdown-done page alone');
  assert.ok(body.toString('latin1').startsWith(ALERT_PAGE_START));
  assert.ok(body.includes(ALERT_DONE), 'it raises the shutdown-done alert');
  assert.ok(body.toString('latin1').endsWith('</html>'));
}

// A press's whole answer: the redirect to the page, and the close.
function assertRedirect(answer) {
  assert.ok(answer.closedByServer && !answer.error, `the server answers and closes (${answer.error?.code})`);
  assert.equal(answer.data.toString('latin1'), REDIRECT_ANSWER.toString('latin1'));
}

function assertNoAnswer(answer) {
  assert.equal(answer.closedByServer, false, 'the connection stays open');
  assert.equal(answer.data.length, 0, `no answer, got ${JSON.stringify(answer.data.subarray(0, 80).toString('latin1'))}`);
}

// ---- the chord as the player saw it ----------------------------------------------

const VK_CONTROL = 0x11;
const VK_MENU = 0x12;

function assertOneChord(keys, letter) {
  const code = letter.charCodeAt(0);
  assert.deepEqual(
    keys.map((k) => [k.vk, k.down ? 'down' : 'up']),
    [[VK_CONTROL, 'down'], [VK_MENU, 'down'], [code, 'down'], [VK_CONTROL, 'up'], [VK_MENU, 'up'], [code, 'up']],
    `exactly one Ctrl+Alt+${letter}`,
  );
}

async function assertPlayedOnce(exchanged, letter) {
  assertOneChord(exchanged.keys, letter);
  assert.deepEqual(await exchanged.chords(1), [letter]);
}

async function assertPlayedNothing(exchanged) {
  assert.deepEqual(exchanged.keys, [], 'no key events');
  assert.deepEqual(await exchanged.chords(0), [], 'no hot keys');
}

// ---- one running program with a picked song window ------------------------------

describe('hotkey_relay with a player and a picked song window', () => {
  let player;
  let song;
  let relay;
  let atStart;
  let pick;

  before(async () => {
    player = await startFakePlayer();
    song = await startTitleWindow(SONG, { at: [20, 20] });
    relay = await startEdition('hotkey_relay');
    atStart = {
      page: await rawRequest(GET_PAGE),
      list: await relayWindow.state(CONTROLS.songWindowList),
      handleBox: await relayWindow.state(CONTROLS.songWindowBox),
      handleText: await relayWindow.text(CONTROLS.songWindowBox),
      password: await relayWindow.text(CONTROLS.passwordBox),
    };
    pick = await relayWindow.pick(SONG);
  });
  after(async () => {
    await relay?.stop();
    await song?.stop();
    await player?.stop();
  });

  // Makes the song window the picked one again, after a test picked another.
  const pickSong = async () => {
    await song.setTitle(SONG);
    await relayWindow.pick(SONG);
  };

  test('the title line is empty until a window is picked; a double-click in the picker takes the window', async () => {
    assert.equal(atStart.list.visible, false, 'the list is hidden at start');
    assert.equal(atStart.handleText, '', 'no window chosen at start');
    assert.equal(atStart.handleBox.enabled, false, 'the handle box takes no input');
    assert.equal(atStart.password, DEFAULT_PASSWORD, 'the default password');
    assert.equal(controlPageTitle(bodyOf(atStart.page)).length, 0);
    assert.equal(pick.value, song.hwnd, 'the row carries the window handle');
    assert.equal(pick.handleText, String(song.hwnd), 'the handle box shows the handle in decimal');
    assert.equal(pick.listVisible, false, 'the list hides after the pick');
    assert.equal(await relayWindow.text(CONTROLS.songWindowBox), String(song.hwnd));
    assertControlPage(await rawRequest(GET_PAGE), SONG);
  });

  test('each command, posted, plays its chord once; while the title stays, the answer waits out the press\'s bound', async (t) => {
    for (const { name, token, letter } of BUTTONS) {
      const waitMs = TITLE_WAIT_MS[letter];
      await t.test(`${name} → Ctrl+Alt+${letter}, answered ${waitMs ? `${waitMs} ms after the chord` : 'at once'}`, async (t) => {
        const exchanged = await exchange(player, press(token));
        await assertPlayedOnce(exchanged, letter);
        assertRedirect(exchanged.answer);
        const chordEnd = exchanged.keys.at(-1).t;
        const answeredAfter = exchanged.answer.firstDataAt - chordEnd;
        t.diagnostic(`answered ${exchanged.answer.firstDataAt - exchanged.answer.sentAt[0]} ms after the request`);
        if (waitMs === 0) {
          const sinceSent = exchanged.answer.firstDataAt - exchanged.answer.sentAt[0];
          assert.ok(sinceSent < AT_ONCE_MS, `answered ${sinceSent} ms after the request`);
        } else {
          assert.ok(answeredAfter >= waitMs - CLOCK_SLACK_MS, `answered ${answeredAfter.toFixed(1)} ms after the chord`);
          assert.ok(answeredAfter < waitMs + LATE_MS, `answered ${answeredAfter.toFixed(1)} ms after the chord`);
        }
        assertControlPage(exchanged.barrierAnswer, SONG);
      });
    }
  });

  // Players that retitle their window after the chord: quickly, slowly (a song
  // loaded from the network), and after emptying the title while loading.
  const PLAYERS = [
    { name: 'after 50 ms', delayMs: 50 },
    { name: 'after 700 ms', delayMs: 700 },
    { name: 'emptied at once, then after 200 ms', delayMs: 200, blankFirst: true },
  ];

  test('next and previous are answered once the player has retitled its window, and the page shows the new song', async (t) => {
    for (const { name, delayMs, blankFirst } of PLAYERS) {
      await t.test(name, async (t) => {
        const changing = await startTitleWindow('the old song', {
          at: [20, 130],
          retitleOnKey: { letter: 'JK', delayMs, title: 'the new song', blankFirst, numbered: true },
        });
        try {
          await relayWindow.pick('the old song');
          for (const [n, { token, letter }] of [[1, { token: K, letter: 'K' }], [2, { token: J, letter: 'J' }]]) {
            const exchanged = await exchange(player, press(token));
            await assertPlayedOnce(exchanged, letter);
            assertRedirect(exchanged.answer);
            const answeredAfter = exchanged.answer.firstDataAt - exchanged.keys.at(-1).t;
            t.diagnostic(`${letter} answered ${answeredAfter.toFixed(0)} ms after the chord`);
            assert.ok(answeredAfter >= delayMs - CLOCK_SLACK_MS, `${letter} answered ${answeredAfter.toFixed(1)} ms after the chord`);
            assert.ok(answeredAfter < delayMs + LATE_MS, `${letter} answered ${answeredAfter.toFixed(1)} ms after the chord`);
            assertControlPage(exchanged.barrierAnswer, `the new song ${n}`); // the GET the redirect asks for
          }
        } finally {
          await changing.stop();
          await pickSong();
        }
      });
    }
  });

  test('a picked window that closes while a press waits for its title: answered then, with an empty title', async (t) => {
    const closing = await startTitleWindow('closing on next', { at: [20, 240] });
    try {
      await relayWindow.pick('closing on next');
      const answer = rawRequest(press(K));
      await sleep(50);
      await closing.stop();
      const closedAt = Date.now();
      const answered = await answer;
      assertRedirect(answered);
      // Well before the bound, unless closing the window took that long.
      const waited = answered.firstDataAt - answered.sentAt[0];
      t.diagnostic(`answered ${waited} ms after the press; the window closed ${closedAt - answered.sentAt[0]} ms after it`);
      assert.ok(waited < TITLE_WAIT_MS.K - CLOCK_SLACK_MS || closedAt - answered.sentAt[0] > TITLE_WAIT_MS.K - 100,
                `answered ${waited} ms after the press, the window closed ${closedAt - answered.sentAt[0]} ms after it`);
      assertControlPage(await rawRequest(GET_PAGE), '');
    } finally {
      await closing.stop();
      await pickSong();
    }
  });

  test('fast taps: ten presses 180 ms apart, each earlier one dropped unread, play ten chords in order', async (t) => {
    const letters = ['J', 'P', 'K', 'U', 'L', 'I', 'K', 'J', 'P', 'K'];
    const tokenOf = Object.fromEntries(BUTTONS.map((b) => [b.letter, b.token]));
    const tap = async () => {
      const hotkeysBefore = player.hotkeys().length;
      const last = await fastTaps(letters.map((letter) => press(tokenOf[letter])), { gapMs: 180 });
      assertRedirect(last);
      await rawRequest(GET_PAGE); // every key of the taps is in the log once this is answered
      await waitUntil(() => player.hotkeys().length >= hotkeysBefore + letters.length, 5_000, 'ten hot keys').catch(() => {});
      assert.deepEqual(player.hotkeys().slice(hotkeysBefore).map((h) => h.letter), letters);
    };
    await t.test('a title that stays', tap);
    await t.test('a player that retitles its window 50 ms after previous and next', async () => {
      const changing = await startTitleWindow('tapped', {
        at: [20, 130],
        retitleOnKey: { letter: 'JK', delayMs: 50, title: 'tapped', numbered: true },
      });
      try {
        await relayWindow.pick('tapped');
        await tap();
        assertControlPage(await rawRequest(GET_PAGE), 'tapped 5'); // J, K, K, J, K
      } finally {
        await changing.stop();
        await pickSong();
      }
    });
  });

  test('page requests are answered at once while another phone presses back to back', async (t) => {
    const hotkeysBefore = player.hotkeys().length;
    const pressing = (async () => {
      for (let i = 0; i < 12; i++) assertRedirect(await rawRequest(press(i % 2 ? U : K)));
    })();
    const latencies = [];
    let done = false;
    pressing.finally(() => (done = true));
    while (!done) {
      const sent = Date.now();
      const page = await rawRequest(GET_PAGE);
      latencies.push(page.closedAt - sent);
      assertControlPage(page, SONG);
    }
    await pressing;
    latencies.sort((a, b) => a - b);
    const at = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))];
    t.diagnostic(`${latencies.length} page requests meanwhile: p50 ${at(0.5)} ms, p99 ${at(0.99)} ms, max ${latencies.at(-1)} ms`);
    await waitUntil(() => player.hotkeys().length >= hotkeysBefore + 12, 5_000, 'twelve hot keys');
  });

  const REQUESTS = [
    { name: 'GET', request: GET_PAGE, answer: 'page' },
    { name: 'GET of another address', request: get('/robots.txt'), answer: 'page' },
    { name: 'GET carrying a command token', request: get(`/?run_s=${J}`), answer: 'page' },
    { name: 'GET with "POST" in a header line and a token', request: `GET /?run_s=${J} HTTP/1.1\r\nX-Was: POST\r\n\r\n`, answer: 'page' },
    { name: 'GET of a shutdown with the right password', request: get(`/?run_s=${SHUTDOWN}&psw_s=${DEFAULT_PASSWORD}`), answer: 'page' },
    { name: 'POST of a command with "GET" in a header', request: post(`run_s=${U}`, { headers: 'X-Was: GET\r\n' }), answer: 'redirect', plays: 'U' },
    { name: 'POST of two commands: the first field counts', request: press(`${K}&run_s=${J}`), answer: 'redirect', plays: 'K' },
    { name: 'POST to an address carrying another command', request: post(`run_s=${K}&psw_s=`, { path: `/?run_s=${J}` }), answer: 'redirect', plays: 'K' },
    { name: 'POST of a command with Referer naming another', request: post(`run_s=${K}&psw_s=`, { headers: `Referer: http://127.0.0.1/?run_s=${J}\r\n` }), answer: 'redirect', plays: 'K' },
    { name: 'POST of a command with the right password and shutdown', request: post(`run_s=${P}&run_s=${SHUTDOWN}&psw_s=${DEFAULT_PASSWORD}`), answer: 'redirect', plays: 'P' },
    { name: 'POST with no known value', request: post('run_s=x&psw_s='), answer: 'none' },
    { name: 'POST without a body', request: 'POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n', answer: 'none' },
    { name: 'POST of a token with lower-case hex', request: press(J.toLowerCase()), answer: 'none' },
    { name: 'lower-case "post"', request: post(`run_s=${J}`, { method: 'post' }), answer: 'none' },
    { name: 'lower-case "get"', request: 'get / HTTP/1.0\r\n\r\n', answer: 'none' },
  ];

  test('what each request gets: the page, a chord, or no answer with the connection left open', async (t) => {
    for (const { name, request, answer, plays } of REQUESTS) {
      await t.test(`${name} → ${answer === 'none' ? 'no answer' : answer}${plays ? `, Ctrl+Alt+${plays}` : ''}`, async () => {
        const exchanged = await exchange(player, request, { timeoutMs: answer === 'none' ? NO_ANSWER_WAIT_MS : 10_000 });
        if (answer === 'page') assertControlPage(exchanged.answer, SONG);
        else if (answer === 'redirect') assertRedirect(exchanged.answer);
        else assertNoAnswer(exchanged.answer);
        if (plays) await assertPlayedOnce(exchanged, plays);
        else await assertPlayedNothing(exchanged);
      });
    }
    assert.ok(relay.isRunning(), 'the program still runs');
    assert.deepEqual(relay.shutdownRuns(), [], 'no shutdown command was started');
  });

  // A form POST in pieces, as Safari (and Chromium for large forms) writes it.
  const body = `run_s=${K}&psw_s=`;
  const headerBlock = `POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: ${body.length}\r\n\r\n`;
  const SPLITS = [
    { name: 'header block, then body', parts: [headerBlock, body] },
    { name: 'header block cut after the request line', parts: [headerBlock.slice(0, 17), headerBlock.slice(17) + body] },
    { name: 'body cut inside the token', parts: [headerBlock + body.slice(0, 12), body.slice(12)] },
    { name: 'three pieces', parts: [headerBlock.slice(0, 30), headerBlock.slice(30), body] },
  ];

  test('a POST that arrives in pieces plays once, answered after its last piece', async (t) => {
    for (const { name, parts } of SPLITS) {
      await t.test(name, async () => {
        const exchanged = await exchange(player, parts, { pauseMs: 500 });
        await assertPlayedOnce(exchanged, 'K');
        assertRedirect(exchanged.answer);
        assert.ok(exchanged.answer.firstDataAt >= exchanged.answer.sentAt.at(-1), 'no answer before the last piece');
      });
    }

    await t.test('another connection meanwhile is answered by itself', async () => {
      const keysBefore = player.keyEvents().length;
      const inPieces = rawRequest([headerBlock, body], { pauseMs: 1_000 });
      await new Promise((resolve) => setTimeout(resolve, 300));
      const meanwhile = await rawRequest(GET_PAGE);
      const pieced = await inPieces;
      assertControlPage(meanwhile, SONG);
      assert.ok(meanwhile.firstDataAt < pieced.sentAt[1], 'the other connection did not wait for the body');
      assertRedirect(pieced);
      await rawRequest(GET_PAGE);
      assertOneChord(player.keyEvents().slice(keysBefore), 'K');
    });

    await t.test('a body announced past 64 KiB is refused whole, never judged on its first bytes', async () => {
      const large = `run_s=${K}&psw_s=&pad=${'x'.repeat(70 * 1024)}`;
      const request = `POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: ${large.length}\r\n\r\n${large}`;
      const exchanged = await exchange(player, request);
      assertRefusedWhole(assert, exchanged.answer, 413);
      await assertPlayedNothing(exchanged);
    });

    await t.test('the kept start of a request is forgotten when its connection leaves', async () => {
      const keysBefore = player.keyEvents().length;
      const unfinished = `POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 40\r\n\r\nrun_s=${J}`;
      assertNoAnswer(await rawRequest(unfinished, { timeoutMs: NO_ANSWER_WAIT_MS }));
      // A new connection can get the same socket number; its request is judged by itself.
      for (let i = 0; i < 3; i++) assertControlPage(await rawRequest(GET_PAGE), SONG);
      assert.deepEqual(player.keyEvents().slice(keysBefore), [], 'nothing played');
    });
  });

  test('the picker lists every visible titled window, more than 64 of them', async () => {
    // Made first, "Crowd 1" lies below the other 69 and below every window made before.
    const crowd = await startTitleWindow('Crowd', { at: [20, 460], count: 70 });
    try {
      const picked = await relayWindow.pick('Crowd 1');
      assert.equal(picked.value, crowd.hwnd);
      assert.ok(picked.items.length > 70, `${picked.items.length} rows`);
      assertControlPage(await rawRequest(GET_PAGE), 'Crowd 1');
    } finally {
      await crowd.stop();
      await pickSong();
    }
  });

  const TITLES = [
    { name: 'markup characters', title: `A <b>song</b> & "quotes" 'too'` },
    { name: 'Chinese in GBK', title: '周杰伦 - 晴天' },
    { name: 'characters outside GBK', title: '♫ 晴天 🎵', references: ['&#9835;', '&#127925;'] },
    { name: 'long', title: `${'长'.repeat(1500)}!` },
    { name: 'empty', title: '' },
  ];

  test('the title is shown as the PC shows it, escaped, with references for what GBK cannot hold', async (t) => {
    try {
      for (const { name, title, references = [] } of TITLES) {
        await t.test(name, async () => {
          assert.equal(await song.setTitle(title), title);
          const raw = assertControlPage(await rawRequest(GET_PAGE), title);
          for (const reference of references) assert.ok(raw.includes(reference), `${reference} in ${raw.toString('latin1')}`);
          // The page a press is sent on to reads the title the same way.
          const exchanged = await exchange(player, press(J));
          await assertPlayedOnce(exchanged, 'J');
          assertRedirect(exchanged.answer);
          assertControlPage(exchanged.barrierAnswer, title);
        });
      }
    } finally {
      await song.setTitle(SONG);
    }
  });

  test('a picked window that has closed gives an empty title; one that does not answer, its caption at once', async (t) => {
    await t.test('closed', async () => {
      const gone = await startTitleWindow('closing soon', { at: [20, 240] });
      await relayWindow.pick('closing soon');
      await gone.stop();
      assertControlPage(await rawRequest(GET_PAGE), '');
    });
    await t.test('not answering', async (t) => {
      const hung = await startTitleWindow('hanging soon', { at: [20, 350] });
      try {
        await relayWindow.pick('hanging soon');
        await hung.hang();
        // Its caption is read without asking the program that owns it.
        const sent = Date.now();
        const page = await rawRequest(GET_PAGE, { timeoutMs: 5_000 });
        t.diagnostic(`a page with the title of a window that does not answer: ${page.closedAt - sent} ms`);
        assertControlPage(page, 'hanging soon');
        const exchanged = await exchange(player, press(P), { timeoutMs: 5_000 });
        await assertPlayedOnce(exchanged, 'P');
        assertRedirect(exchanged.answer);
        assertControlPage(exchanged.barrierAnswer, 'hanging soon');
      } finally {
        await hung.stop();
      }
    });
    await pickSong();
    assertControlPage(await rawRequest(GET_PAGE), SONG);
  });

  const WRONG_PASSWORDS = [
    { name: 'another password', password: '1234' },
    { name: 'the right one only in a later psw_s field', password: `0000&psw_s=${DEFAULT_PASSWORD}` },
    { name: 'the right one cut short', password: '739' },
    { name: 'the right one and a digit more', password: '73951' },
    { name: 'the right one and an encoded character', password: '7395%41' },
    { name: 'none', password: '' },
  ];

  test('a shutdown press without the right password gets the alert, then the page, on one connection', async (t) => {
    // From a machine of its own each, so that none is refused for guessing too often.
    for (const [at, { name, password }] of WRONG_PASSWORDS.entries()) {
      await t.test(`POST, ${name}`, async () => {
        const exchanged = await exchange(player, press(SHUTDOWN, password), { localAddress: `127.0.0.${20 + at}` });
        assertRefused(exchanged.answer, SONG);
        await assertPlayedNothing(exchanged);
      });
    }
    await t.test('the right password, posted by a page of another site', async () => {
      const request = post(`run_s=${SHUTDOWN}&psw_s=${DEFAULT_PASSWORD}`, { headers: 'Origin: http://evil.example\r\n' });
      assertRefused(await rawRequest(request), SONG, REFUSED.anotherSite);
    });
    await t.test('the password box is read afresh: a changed box refuses the default', async () => {
      assert.equal(await relayWindow.setText(CONTROLS.passwordBox, '2468'), '2468');
      try {
        assertRefused(await rawRequest(press(SHUTDOWN, DEFAULT_PASSWORD), { localAddress: '127.0.0.40' }), SONG);
      } finally {
        await relayWindow.setText(CONTROLS.passwordBox, DEFAULT_PASSWORD);
      }
    });
    await t.test('a password typed at the keyboard takes effect: the box refuses the default', async () => {
      assert.equal(await relayWindow.typeInto(CONTROLS.passwordBox, '1357'), '1357');
      try {
        assertRefused(await rawRequest(press(SHUTDOWN, DEFAULT_PASSWORD), { localAddress: '127.0.0.41' }), SONG);
      } finally {
        await relayWindow.setText(CONTROLS.passwordBox, DEFAULT_PASSWORD);
      }
    });
    assert.ok(relay.isRunning(), 'the program still runs');
    assert.deepEqual(relay.shutdownRuns(), [], 'no shutdown command was started');
  });
});

// ---- what web pages can make a browser send -------------------------------------

// A page on the internet that the owner visits can point a name of its own at
// the PC's address and post to it (the browser then names that host in Host
// and Origin), or post to the PC's own address from its own site.
const SHUTDOWN_FORM = `run_s=${SHUTDOWN}&psw_s=${DEFAULT_PASSWORD}`;
const withHeaders = (headers, body = SHUTDOWN_FORM) =>
  `POST / HTTP/1.1\r\n${headers}Content-Type: application/x-www-form-urlencoded\r\n` +
  `Content-Length: ${body.length}\r\n\r\n${body}`;
const REBOUND = [
  { name: 'Host and Origin both the attacker', headers: 'Host: attacker.example\r\nOrigin: http://attacker.example\r\n' },
  { name: 'with :80', headers: 'Host: attacker.example:80\r\nOrigin: http://attacker.example:80\r\n' },
  { name: 'with https', headers: 'Host: attacker.example\r\nOrigin: https://attacker.example\r\n' },
  { name: 'in other letter case', headers: 'Host: ATTACKER.example\r\nOrigin: http://attacker.EXAMPLE\r\n' },
  { name: 'a name that only looks local', headers: 'Host: notthispc.lan\r\nOrigin: http://notthispc.lan\r\n' },
  { name: 'localhost as a prefix', headers: 'Host: localhost.attacker.example\r\nOrigin: http://localhost.attacker.example\r\n' },
  { name: 'no Origin, the attacker in Host and Referer', headers: 'Host: attacker.example\r\nReferer: http://attacker.example/\r\n' },
  { name: 'two Host lines, the first the PC', headers: 'Host: 127.0.0.1\r\nHost: attacker.example\r\n' },
];
const CROSS_SITE = [
  { name: 'Origin of another site', headers: 'Host: 127.0.0.1\r\nOrigin: http://attacker.example\r\n' },
  { name: 'an opaque Origin', headers: 'Host: 127.0.0.1\r\nOrigin: null\r\n' },
  { name: 'no Origin, a Referer of another site', headers: 'Host: 127.0.0.1\r\nReferer: http://attacker.example/page\r\n' },
  { name: 'two Origin lines, the first the PC', headers: 'Host: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\nOrigin: http://attacker.example\r\n' },
  { name: 'Origin of the PC on another port', headers: 'Host: 127.0.0.1\r\nOrigin: http://127.0.0.1:8080\r\n' },
];

describe('hotkey_relay: no web page can press or shut down', () => {
  let player;
  let relay;
  before(async () => {
    player = await startFakePlayer();
    relay = await startEdition('hotkey_relay');
  });
  after(async () => {
    await relay?.stop();
    await player?.stop();
  });

  test('a page that rebinds its name to the PC gets the refusal with the default password, for a shutdown or a press', async (t) => {
    for (const { name, headers } of REBOUND) {
      await t.test(name, async () => {
        for (const body of [SHUTDOWN_FORM, `run_s=${K}&psw_s=`]) {
          const exchanged = await exchange(player, withHeaders(headers, body));
          assertForbidden(exchanged.answer);
          await assertPlayedNothing(exchanged);
        }
      });
    }
    assertForbidden(await rawRequest('GET / HTTP/1.1\r\nHost: attacker.example\r\n\r\n'));
    assert.ok(relay.isRunning(), 'the program still runs');
    assert.deepEqual(relay.shutdownRuns(), [], 'no shutdown command was started');
  });

  test('a page of another site that posts to the PC itself shuts nothing down and presses nothing', async (t) => {
    for (const { name, headers } of CROSS_SITE) {
      await t.test(name, async () => {
        const shutdown = await exchange(player, withHeaders(headers));
        assertRefused(shutdown.answer, '', REFUSED.anotherSite);
        await assertPlayedNothing(shutdown);
        const pressed = await exchange(player, withHeaders(headers, `run_s=${K}&psw_s=`));
        assertControlPage(pressed.answer, '');
        await assertPlayedNothing(pressed);
      });
    }
    assert.ok(relay.isRunning(), 'the program still runs');
    assert.deepEqual(relay.shutdownRuns(), [], 'no shutdown command was started');
  });

  // The cheapest way past one request per connection: a page's cross-site
  // POST whose body holds another request where the bound would cut it, or
  // one that gets no answer with another after it on the same connection.
  const SCRIPTED_SHUTDOWN = `POST / HTTP/1.1\r\nContent-Length: ${SHUTDOWN_FORM.length}\r\n\r\n${SHUTDOWN_FORM}`;
  const atTheBound = (hidden) => {
    const bodySize = 64 * 1024 + 1000;
    const head = `POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://attacker.example\r\nContent-Length: ${bodySize}\r\n\r\n`;
    return head + `a=${'x'.repeat(64 * 1024 - head.length - 2)}${hidden}`.padEnd(bodySize, 'x');
  };
  const ONE_REQUEST = [
    { name: 'a shutdown hidden at byte 65,536 of another site\'s POST', request: atTheBound(SCRIPTED_SHUTDOWN), refused: 413 },
    { name: 'a press hidden there', request: atTheBound(press(K)), refused: 413 },
    { name: 'a target past 64 KiB with no Host line in reach', request: `GET /${'a'.repeat(64 * 1024)} HTTP/1.1\r\nHost: attacker.example\r\n\r\n`, refused: 431 },
    { name: 'a POST that gets no answer, then a shutdown', request: withHeaders('Host: 127.0.0.1\r\nOrigin: http://attacker.example\r\n', 'a=1') + SCRIPTED_SHUTDOWN, answer: 'none' },
    { name: 'a page request, then a shutdown', request: GET_PAGE + SCRIPTED_SHUTDOWN, answer: 'page' },
    { name: 'a bare CR hiding a second Host', request: `POST / HTTP/1.1\r\nHost: 127.0.0.1\rHost: attacker.example\r\nContent-Length: ${SHUTDOWN_FORM.length}\r\n\r\n${SHUTDOWN_FORM}`, refused: 400 },
    { name: 'a zero byte', request: `POST /\0 HTTP/1.1\r\nContent-Length: ${SHUTDOWN_FORM.length}\r\n\r\n${SHUTDOWN_FORM}`, refused: 400 },
    { name: 'a body in chunks', request: `POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n${SHUTDOWN_FORM.length.toString(16)}\r\n${SHUTDOWN_FORM}\r\n0\r\n\r\n`, refused: 501 },
    { name: 'chunks beside a Content-Length', request: `POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n${SCRIPTED_SHUTDOWN}`, refused: 501 },
    { name: 'two Content-Length lines', request: `POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nContent-Length: ${SHUTDOWN_FORM.length}\r\n\r\n${SHUTDOWN_FORM}`, refused: 400 },
    { name: 'a space between a name and its colon', request: `POST / HTTP/1.1\r\nOrigin : http://attacker.example\r\nContent-Length: ${SHUTDOWN_FORM.length}\r\n\r\n${SHUTDOWN_FORM}`, refused: 400 },
    { name: 'HTTP/0.9: no version', request: 'GET /\r\n\r\n', refused: 400 },
    { name: "HTTP/2's preface", request: `PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n${SCRIPTED_SHUTDOWN}`, refused: 505 },
  ];

  test('a connection carries one request, judged whole or refused whole: nothing hidden in it or after it acts', async (t) => {
    for (const { name, request, refused, answer } of ONE_REQUEST) {
      await t.test(`${name} → ${refused ?? answer}`, async () => {
        const exchanged = await exchange(player, request, { timeoutMs: answer === 'none' ? NO_ANSWER_WAIT_MS : 10_000 });
        if (refused) assertRefusedWhole(assert, exchanged.answer, refused);
        else if (answer === 'page') assertControlPage(exchanged.answer, '');
        else assertNoAnswer(exchanged.answer);
        await assertPlayedNothing(exchanged);
      });
    }
    assert.ok(relay.isRunning(), 'the program still runs');
    assert.deepEqual(relay.shutdownRuns(), [], 'no shutdown command was started');
  });

  test("the PC's own page and its own names still press", async (t) => {
    const OWN = [
      { name: 'Origin and Referer of the page', headers: 'Host: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\nReferer: http://127.0.0.1/\r\n' },
      { name: 'typed or bookmarked: neither', headers: 'Host: 127.0.0.1\r\n' },
      { name: 'the computer name', headers: `Host: ${os.hostname()}\r\nOrigin: http://${os.hostname()}\r\n` },
      { name: 'the computer name with a suffix, in capitals', headers: `Host: ${os.hostname().toUpperCase()}.lan\r\n` },
      { name: 'localhost', headers: 'Host: localhost\r\nReferer: http://localhost/\r\n' },
    ];
    for (const { name, headers } of OWN) {
      await t.test(name, async () => {
        const exchanged = await exchange(player, withHeaders(headers, `run_s=${K}&psw_s=`));
        assertRedirect(exchanged.answer);
        await assertPlayedOnce(exchanged, 'K');
      });
    }
  });
});

describe('hotkey_relay: an owner locked out by guessing is told so', () => {
  let relay;
  before(async () => {
    relay = await startEdition('hotkey_relay');
  });
  after(async () => {
    await relay?.stop();
  });

  test('after five wrong passwords the right one is refused as too many tries, not as wrong', async () => {
    const from = { localAddress: '127.0.0.9' };
    for (let guess = 0; guess < 5; guess++) assertRefused(await rawRequest(press(SHUTDOWN, '0000'), from), '');
    assertRefused(await rawRequest(press(SHUTDOWN, DEFAULT_PASSWORD), from), '', REFUSED.tooManyTries);
    assertRefused(await rawRequest(press(SHUTDOWN, '0000'), from), '', REFUSED.tooManyTries);
    assert.deepEqual(relay.shutdownRuns(), [], 'no shutdown command was started');
    assert.ok(relay.isRunning());
  });
});

// ---- accepted shutdowns: each ends its program once the command has ----------------

const sameFile = (a, b) => a.toLowerCase() === b.toLowerCase();

describe('hotkey_relay accepts a shutdown with the right password', () => {
  let player;
  before(async () => {
    player = await startFakePlayer();
  });
  after(async () => {
    await player?.stop();
  });

  const ACCEPTED = [
    { name: 'POST from the form, the password last in the request', request: press(SHUTDOWN, DEFAULT_PASSWORD) },
    { name: 'POST from the page itself, the password first', request: post(`psw_s=${DEFAULT_PASSWORD}&run_s=${SHUTDOWN}`, { headers: 'Origin: http://127.0.0.1\r\n' }) },
    { name: 'an empty password box takes any password', box: '', request: press(SHUTDOWN, '9999') },
  ];

  for (const { name, box, request } of ACCEPTED) {
    test(name, async () => {
      const relay = await startEdition('hotkey_relay');
      try {
        if (box !== undefined) assert.equal(await relayWindow.setText(CONTROLS.passwordBox, box), box);
        const keysBefore = player.keyEvents().length;
        const answer = await rawRequest(request);
        assertShutdownDone(answer);
        assert.deepEqual(await relay.exitedWithin(10_000), { code: 0, signal: null }, 'the program ends with code 0');
        const [run, ...more] = await relay.waitForShutdownRuns(1);
        assert.deepEqual(more, [], 'one start of the shutdown command');
        assert.ok(sameFile(run.module, SYSTEM_SHUTDOWN), `started ${run.module}`);
        assert.equal(run.commandLine, SHUTDOWN_COMMAND_LINE);
        assert.deepEqual(player.keyEvents().slice(keysBefore), [], 'no chord');
      } finally {
        await relay.stop();
      }
    });
  }

  test('a shutdown command that cannot start: the alert says so, then the page, and the program stays', async () => {
    const relay = await startEdition('hotkey_relay');
    try {
      breakShutdownCommand();
      assertRefused(await rawRequest(press(SHUTDOWN, DEFAULT_PASSWORD)), '', REFUSED.commandFailed);
      await new Promise((resolve) => setTimeout(resolve, 1000));
      assert.ok(relay.isRunning(), 'the program still runs');
      assertControlPage(await rawRequest(GET_PAGE), '');
    } finally {
      await relay.stop();
    }
  });

  test('a shutdown command that ends with an error: the phone hears its code, then the page, and the program stays', async () => {
    const relay = await startEdition('hotkey_relay', { shutdownExitCode: 5 });
    try {
      assertRefused(await rawRequest(press(SHUTDOWN, DEFAULT_PASSWORD)), '', REFUSED.commandEndedWith5);
      await relay.waitForShutdownRuns(1);
      await new Promise((resolve) => setTimeout(resolve, 1500));
      assert.ok(relay.isRunning(), 'the program still runs');
      assertControlPage(await rawRequest(GET_PAGE), '');
      // A second press starts the command again: the one before has ended.
      assertRefused(await rawRequest(press(SHUTDOWN, DEFAULT_PASSWORD)), '', REFUSED.commandEndedWith5);
      assert.equal((await relay.waitForShutdownRuns(2)).length, 2);
    } finally {
      await relay.stop();
    }
  });

  test('a shutdown.exe beside the program or in its current directory is never run', async () => {
    const programDir = mkdtempSync(path.join(os.tmpdir(), 'relay-program-'));
    const currentDir = mkdtempSync(path.join(os.tmpdir(), 'relay-cwd-'));
    try {
      const exe = path.join(programDir, 'hotkey_relay.exe');
      copyFileSync(path.join(BUILD_WIN, 'hotkey_relay.exe'), exe);
      // The planted copies record their runs in the same log, under their own paths.
      copyFileSync(toolExe('fake_shutdown'), path.join(programDir, 'shutdown.exe'));
      copyFileSync(toolExe('fake_shutdown'), path.join(currentDir, 'shutdown.exe'));
      const relay = await startEdition('hotkey_relay', { exe, cwd: currentDir });
      try {
        assertShutdownDone(await rawRequest(press(SHUTDOWN, DEFAULT_PASSWORD)));
        assert.deepEqual(await relay.exitedWithin(10_000), { code: 0, signal: null });
        const runs = await relay.waitForShutdownRuns(1);
        assert.deepEqual(runs.map((run) => run.module.toLowerCase()), [SYSTEM_SHUTDOWN.toLowerCase()]);
        assert.equal(runs[0].commandLine, SHUTDOWN_COMMAND_LINE);
      } finally {
        await relay.stop();
      }
    } finally {
      rmSync(programDir, { recursive: true, force: true });
      rmSync(currentDir, { recursive: true, force: true });
    }
  });
});

after(() => stopWine());
