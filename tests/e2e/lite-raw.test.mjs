// hotkey_relay_lite over raw TCP, with fake_player listening for the chords.
//
//   DISPLAY=:NN node --test --test-concurrency=1 tests/e2e/lite-raw.test.mjs
//
// Needs the Windows build (BUILD_WIN), a running X server and port 80.
import assert from 'node:assert/strict';
import net from 'node:net';
import os from 'node:os';
import { after, before, describe, test } from 'node:test';

import { ANSWER_HEADER, assertRefusedWhole, BUTTONS, REDIRECT_ANSWER } from './lib/buttons.mjs';
import { exchange, fastTaps, rawRequest, startEdition, startFakePlayer, stopWine, waitUntil } from './lib/harness.mjs';

const VK_CONTROL = 0x11;
const VK_MENU = 0x12; // Alt

const [J, P, K, U, , I] = BUTTONS.map((b) => b.token);

// The player's hook keeps each key this long. The program waits for the hook
// inside keybd_event, so anything it did only after the chord would reach us
// at least six holds after the first key.
const HOLD_MS = 100;
const ORDER_SLACK_MS = 3 * HOLD_MS;

const pressRequest = (token, { host = '127.0.0.1', referer = 'http://127.0.0.1/' } = {}) =>
  `GET /?run_s=${token} HTTP/1.1\r\nHost: ${host}\r\nAccept: text/html\r\n${referer ? `Referer: ${referer}\r\n` : ''}\r\n`;
const gbkDecoder = new TextDecoder('gbk', { fatal: true });
const PLAIN_REQUEST = 'GET / HTTP/1.0\r\n\r\n';
// The lines by which the program's own page names itself.
const FROM_PAGE = 'Host: 127.0.0.1\r\nReferer: http://127.0.0.1/\r\n';

// A page's POST whose body holds, at stream byte 65,536, a request of its own.
function pressAtTheBound(hidden) {
  const bodySize = 64 * 1024 + 1000;
  const head = `POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://attacker.example\r\nContent-Length: ${bodySize}\r\n\r\n`;
  const body = `a=${'x'.repeat(64 * 1024 - head.length - 2)}${hidden}`;
  return head + body.padEnd(bodySize, 'x');
}

const gbkLabel = (token) => Buffer.from(token.replaceAll('%', ''), 'hex');

// The header block, then a page whose form offers all six labels.
function assertControlPage(answer) {
  assert.ok(answer.closedByServer, 'the server closes the connection');
  const { data } = answer;
  assert.equal(data.subarray(0, ANSWER_HEADER.length).toString('latin1'), ANSWER_HEADER.toString('latin1'));
  const page = data.subarray(ANSWER_HEADER.length);
  const text = page.toString('latin1');
  assert.match(text, /^<html>/);
  assert.match(text, /<\/html>$/);
  assert.match(text, /charset=gb2312/);
  assert.match(text, /<form [^>]*method="get"/);
  for (const { name, token } of BUTTONS) {
    assert.ok(page.includes(gbkLabel(token)), `the page shows the ${name} label in GBK`);
  }
}

// The refusal of a press that names no page it was sent from.
function assertNeedsPage(answer) {
  assert.ok(answer.closedByServer, 'the server closes the connection');
  assert.match(answer.data.toString('latin1'), /^HTTP\/1\.0 403 Forbidden\r\n/);
  const page = gbkDecoder.decode(answer.data.subarray(answer.data.indexOf('\r\n\r\n') + 4));
  assert.match(page, /按键只能在遥控页面上按/);
  assert.match(page, /<a href="\/">/);
}

// The refusal of a request whose Host does not name this PC.
function assertForbidden(answer) {
  assert.ok(answer.closedByServer, 'the server closes the connection');
  assert.match(answer.data.toString('latin1'), /^HTTP\/1\.0 403 Forbidden\r\n/);
}

// A press's whole answer: the redirect to the page, and the close.
function assertRedirect(answer) {
  assert.ok(answer.closedByServer && !answer.error, `the server answers and closes (${answer.error?.code})`);
  assert.equal(answer.data.toString('latin1'), REDIRECT_ANSWER.toString('latin1'));
}

function assertChordKeys(keys, letter) {
  const code = letter.charCodeAt(0);
  assert.deepEqual(
    keys.map((k) => [k.vk, k.down ? 'down' : 'up']),
    [
      [VK_CONTROL, 'down'],
      [VK_MENU, 'down'],
      [code, 'down'],
      [VK_CONTROL, 'up'],
      [VK_MENU, 'up'],
      [code, 'up'],
    ],
  );
  for (const key of keys) {
    assert.equal(key.scan, 0, 'scan code 0');
    assert.ok(key.injected, 'injected input');
  }
}

describe('hotkey_relay_lite with a listening player', () => {
  let player;
  let relay;

  before(async () => {
    player = await startFakePlayer({ holdMs: HOLD_MS });
    relay = await startEdition('hotkey_relay_lite');
  });
  after(async () => {
    await relay?.stop();
    await player?.stop();
  });

  // Sends one request and returns the answer and what the player saw of it.
  async function exchangeWithPlayer(request) {
    const exchanged = await exchange(player, request);
    assertControlPage(exchanged.barrierAnswer);
    return exchanged;
  }

  test('each button plays its own chord once, after the redirect went out and the connection closed', async (t) => {
    for (const { name, token, letter } of BUTTONS) {
      await t.test(`${name} → Ctrl+Alt+${letter}`, async () => {
        const { answer, keys, chords } = await exchangeWithPlayer(pressRequest(token));
        assertRedirect(answer);
        assertChordKeys(keys, letter);
        assert.deepEqual(await chords(1), [letter]);
        assert.ok(
          answer.closedAt <= keys[0].t + ORDER_SLACK_MS,
          `answer closed ${(answer.closedAt - keys[0].t).toFixed(1)} ms after the first key`,
        );
      });
    }
  });

  const CASES = [
    { name: 'no token', request: PLAIN_REQUEST, plays: null },
    { name: 'lower-case hex', request: pressRequest(J.toLowerCase()), plays: null },
    { name: 'lower-case %2f inside the play/pause token', request: pressRequest(P.replace('%2F', '%2f')), plays: null },
    { name: 'UTF-8 encoding of a label', request: pressRequest('%E4%B8%8A%E4%B8%80%E9%A6%96'), plays: null },
    { name: 'shutdown token of the full edition', request: pressRequest('%B9%D8%BB%FA'), plays: null },
    {
      name: 'token only in the Referer header',
      request: `GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nReferer: http://127.0.0.1/?run_s=${J}\r\n\r\n`,
      plays: null,
    },
    { name: 'token after a bare LF that ends the request line', request: `GET / HTTP/1.0\nX-Next: ${J}\n\n`, plays: null },
    { name: 'POST with no GET anywhere', request: `POST /?run_s=${J} HTTP/1.1\r\n${FROM_PAGE}Content-Length: 0\r\n\r\n`, plays: null },
    { name: 'lower-case method', request: `get /?run_s=${K} HTTP/1.1\r\n${FROM_PAGE}\r\n`, plays: 'K' },
    { name: 'GET only in a later header', request: `POST /?run_s=${U} HTTP/1.1\r\n${FROM_PAGE}X-Was: GET\r\n\r\n`, plays: null },
    { name: 'GET anywhere in the request line', request: `PUT /?run_s=${U}&get HTTP/1.1\r\n${FROM_PAGE}\r\n`, plays: 'U' },
    { name: 'two tokens, later row first', request: pressRequest(`${K}&run_s=${J}`), plays: 'J' },
    { name: 'two tokens, last row first', request: pressRequest(`${I}&run_s=${P}`), plays: 'P' },
    // What web pages can make a browser send, and what the owner's own do.
    { name: 'an image on another site: its Referer', request: pressRequest(J, { referer: 'http://attacker.example/' }), plays: null },
    { name: 'a site that rebinds its name to the PC', request: pressRequest(J, { host: 'attacker.example', referer: 'http://attacker.example/' }), plays: null, forbidden: true },
    { name: 'the same with a port', request: pressRequest(J, { host: 'attacker.example:80', referer: null }), plays: null, forbidden: true },
    { name: 'typed, or from a page that hides its address: no Referer', request: pressRequest(K, { referer: null }), plays: null, needsPage: true },
    { name: 'by the computer name', request: pressRequest(K, { host: os.hostname(), referer: `http://${os.hostname()}/` }), plays: 'K' },
    { name: 'by the computer name and a private suffix', request: pressRequest(K, { host: `${os.hostname()}.local`, referer: `http://${os.hostname()}.local/` }), plays: 'K' },
    { name: 'by the computer name and a foreign suffix', request: pressRequest(K, { host: `${os.hostname()}.attacker.example`, referer: `http://${os.hostname()}.attacker.example/` }), plays: null, forbidden: true },
    { name: 'an absolute target naming another site', request: `GET http://attacker.example/?run_s=${K} HTTP/1.1\r\n${FROM_PAGE}\r\n`, plays: null, forbidden: true },
    // A connection carries one request, judged whole or refused whole.
    { name: 'a folded header line', request: `GET /?run_s=${K} HTTP/1.1\r\n${FROM_PAGE}X-A: b\r\n Host: attacker.example\r\n\r\n`, plays: null, refused: 400 },
    { name: 'a bare CR hiding a second Host', request: `GET /?run_s=${K} HTTP/1.1\r\n${FROM_PAGE}X-A: b\rHost: attacker.example\r\n\r\n`, plays: null, refused: 400 },
    { name: 'a zero byte', request: `GET /?run_s=${K}\0 HTTP/1.1\r\n${FROM_PAGE}\r\n`, plays: null, refused: 400 },
    { name: 'a space between a name and its colon', request: `GET /?run_s=${K} HTTP/1.1\r\nHost : 127.0.0.1\r\nReferer: http://127.0.0.1/\r\n\r\n`, plays: null, refused: 400 },
    { name: 'HTTP/0.9: no version', request: `GET /?run_s=${K}\r\n\r\n`, plays: null, refused: 400 },
    { name: "HTTP/2's preface", request: 'PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n', plays: null, refused: 505 },
    { name: 'a body in chunks', request: `GET /?run_s=${K} HTTP/1.1\r\n${FROM_PAGE}Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n`, plays: null, refused: 501 },
    { name: 'a target past 64 KiB', request: `GET /?run_s=${K}&${'x'.repeat(64 * 1024)} HTTP/1.1\r\n${FROM_PAGE}\r\n`, plays: null, refused: 431 },
    { name: 'a press hidden at byte 65,536 of a long POST', request: pressAtTheBound(pressRequest(K)), plays: null, refused: 413 },
    { name: 'a page request, then a press on the same connection', request: PLAIN_REQUEST + pressRequest(K), plays: null },
  ];

  test('which requests play a chord', async (t) => {
    for (const { name, request, plays, forbidden, needsPage, refused } of CASES) {
      await t.test(`${name} → ${plays ? `Ctrl+Alt+${plays}` : forbidden || needsPage ? 'refused' : refused ?? 'nothing'}`, async () => {
        const { answer, keys, chords } = await exchangeWithPlayer(request);
        if (plays) assertRedirect(answer);
        else if (forbidden) assertForbidden(answer);
        else if (needsPage) assertNeedsPage(answer);
        else if (refused) assertRefusedWhole(assert, answer, refused);
        else assertControlPage(answer);
        if (plays) {
          assertChordKeys(keys, plays);
          assert.deepEqual(await chords(1), [plays]);
        } else {
          assert.deepEqual(keys, [], 'no key events');
          assert.deepEqual(await chords(0), [], 'no hot keys');
        }
      });
    }
  });
});

// A player that passes every key on at once, as a real one does: the taps
// come faster than a held key would let the chords through.
describe('hotkey_relay_lite tapped fast', () => {
  let player;
  let relay;
  before(async () => {
    player = await startFakePlayer();
    relay = await startEdition('hotkey_relay_lite');
  });
  after(async () => {
    await relay?.stop();
    await player?.stop();
  });

  test('fast taps: twenty presses 20 ms apart, each earlier one dropped unread, play twenty chords in order', async () => {
    const letters = [...'JPKULIKJPKUULLIIJPKJ'];
    const tokenOf = Object.fromEntries(BUTTONS.map((b) => [b.letter, b.token]));
    const hotkeysBefore = player.hotkeys().length;
    const last = await fastTaps(letters.map((letter) => pressRequest(tokenOf[letter])), { gapMs: 20 });
    assertRedirect(last);
    await rawRequest(PLAIN_REQUEST);
    await waitUntil(() => player.hotkeys().length >= hotkeysBefore + letters.length, 5_000, 'the hot keys').catch(() => {});
    assert.deepEqual(player.hotkeys().slice(hotkeysBefore).map((h) => h.letter), letters);
  });

});

// Connections that send nothing, opened one after another, so that the
// program accepts them in this order; each records whether the program has
// closed it.
async function openIdleConnections(count) {
  const connections = [];
  for (let i = 0; i < count; ++i) {
    const socket = net.connect(80, '127.0.0.1');
    const connection = { socket, closed: false };
    socket.on('end', () => (connection.closed = true));
    socket.on('error', () => (connection.closed = true));
    await new Promise((resolve, reject) => {
      socket.once('connect', resolve);
      socket.once('error', reject);
    });
    connections.push(connection);
  }
  return connections;
}

describe('hotkey_relay_lite flooded with idle connections', () => {
  const LIMIT = 256;
  const FLOOD = 400;
  let relay;
  let connections = [];
  before(async () => {
    relay = await startEdition('hotkey_relay_lite');
  });
  after(async () => {
    for (const { socket } of connections) socket.destroy();
    await relay?.stop();
  });

  test(`after ${FLOOD} idle connections it holds the newest ${LIMIT}, answers a page at once and still runs`, async () => {
    connections = await openIdleConnections(FLOOD);
    const openIndexes = () => connections.flatMap((c, i) => (c.closed ? [] : [i]));
    // Well before the 30 s idle limit could close any of them.
    await waitUntil(() => openIndexes().length <= LIMIT, 10_000, () => `at most ${LIMIT} open, have ${openIndexes().length}`);
    const newest = (n) => Array.from({ length: n }, (_, i) => FLOOD - n + i);
    assert.deepEqual(openIndexes(), newest(LIMIT), 'each one beyond the limit took the room of the one idle the longest');

    assertControlPage(await rawRequest(PLAIN_REQUEST));
    await waitUntil(() => openIndexes().length < LIMIT, 10_000, 'the page request to take the room of one');
    assert.deepEqual(openIndexes(), newest(LIMIT - 1));
    assert.ok(relay.isRunning(), 'the program still runs');

    for (const { socket } of connections) socket.destroy();
    assertControlPage(await rawRequest(PLAIN_REQUEST));
    assert.ok(relay.isRunning(), 'the program still runs');
  });
});

describe('hotkey_relay_lite with port 80 held by another program', () => {
  test('keeps running and leaves the port to its holder, then serves once the holder has gone', async () => {
    // resume(): reading the request lets the socket see the client's close.
    const holder = net.createServer((socket) => socket.resume().end('held'));
    await new Promise((resolve, reject) => {
      holder.once('error', reject);
      holder.listen(80, '0.0.0.0', resolve);
    });
    const relay = await startEdition('hotkey_relay_lite', { expectListening: false });
    try {
      assert.ok(relay.isRunning());
      assert.equal((await rawRequest(PLAIN_REQUEST)).data.toString(), 'held');
      await new Promise((resolve) => holder.close(resolve));
      const served = await waitUntil(
        async () => {
          const answer = await rawRequest(PLAIN_REQUEST).catch(() => null);
          return answer?.data.length > 0 && answer;
        },
        10_000,
        'the page once the port is free',
      );
      assertControlPage(served);
    } finally {
      if (holder.listening) holder.close();
      await relay.stop();
    }
  });
});

after(() => stopWine());
