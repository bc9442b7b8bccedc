// Pages of another site, opened in real browsers, try to press the player's
// buttons and to shut the PC down: a form posted to the PC's address, a form
// sent by GET, an image or a frame whose address is a press, openly or from a
// page that hides where it comes from (no Referer). The browser sends them all
// (each answer comes back), and none plays a chord or starts the shutdown
// command. The other site is served on another name for this machine
// (localhost, port 8081) while the programs are reached as 127.0.0.1.
//
//   DISPLAY=:NN node --test --test-concurrency=1 tests/e2e/cross-site-browsers.test.mjs
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';

import { ENGINES, openBrowser } from './lib/browsers.mjs';
import { BUTTONS, CHORD_LETTER, SHUTDOWN_TOKEN } from './lib/buttons.mjs';
import { sleep, startEdition, startFakePlayer, stopWine, waitUntil } from './lib/harness.mjs';

const PROGRAM = 'http://127.0.0.1/';
const OTHER_SITE = 'http://localhost:8081';
const NEXT_TRACK = BUTTONS.find((button) => button.letter === 'K');
// After every attempt has been answered, a stray chord gets this long to show.
const SETTLE_MS = 1_500;

const gbk = (token) => Buffer.from(token.replaceAll('%', ''), 'hex');

// Each attempt loads in a frame of its own; the frame's load tells the page's
// server that the program has answered (the frame then holds a document of
// another origin, which the page cannot read). The frames run no scripts, so
// no alert of an answer stands in the browser's way.
function attackPage(attempts, { hidesReferrer = false } = {}) {
  const referrerMeta = hidesReferrer ? '<meta name="referrer" content="no-referrer">' : '';
  const parts = [Buffer.from(`<html><head><meta charset="gb2312">${referrerMeta}</head><body>\n`)];
  const noReferrer = hidesReferrer ? ' referrerpolicy="no-referrer"' : '';
  attempts.forEach(({ kind, method, fields }, index) => {
    if (kind === 'image') {
      parts.push(Buffer.from(`<img src="${PROGRAM}?run_s=${NEXT_TRACK.token}"${noReferrer} onload="answered(${index})" onerror="answered(${index})">\n`));
      return;
    }
    if (kind === 'frame') {
      parts.push(Buffer.from(`<iframe src="${PROGRAM}?run_s=${NEXT_TRACK.token}"${noReferrer} onload="answered(${index})"></iframe>\n`));
      return;
    }
    parts.push(Buffer.from(`<iframe name="frame${index}" sandbox="allow-same-origin" onload="loaded(this, ${index})"></iframe>\n`));
    parts.push(Buffer.from(`<form id="form${index}" method="${method}" action="${PROGRAM}" target="frame${index}">`));
    for (const [name, value] of fields) {
      parts.push(Buffer.from(`<input type="hidden" name="${name}" value="`), value, Buffer.from('">'));
    }
    parts.push(Buffer.from('</form>\n'));
  });
  parts.push(
    Buffer.from(`<script>
function answered(index) { fetch('/answered?' + index); }
function loaded(frame, index) {
  try { frame.contentWindow.location.href; } catch (e) { answered(index); }  // another origin: the answer
}
for (const form of document.forms) form.submit();
</script></body></html>`),
  );
  return Buffer.concat(parts);
}

// Serves the attack page on OTHER_SITE and counts the answers its frames saw.
async function startOtherSite(attempts, options) {
  let answered = 0;
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, OTHER_SITE);
    if (url.pathname === '/answered') answered += 1;
    response.writeHead(200, { 'Content-Type': 'text/html; charset=gb2312', 'Cache-Control': 'no-store' });
    response.end(url.pathname === '/' ? attackPage(attempts, options) : '');
  });
  // localhost may be ::1 or 127.0.0.1 to a browser: both.
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(8081, '::', resolve);
  });
  return {
    answered: () => answered,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

const EDITIONS = [
  {
    name: 'hotkey_relay',
    attempts: [
      { kind: 'form', method: 'post', fields: [['run_s', gbk(NEXT_TRACK.token)], ['psw_s', Buffer.from('')]] },
      { kind: 'form', method: 'post', fields: [['run_s', gbk(SHUTDOWN_TOKEN)], ['psw_s', Buffer.from('7395')]] },
    ],
  },
  {
    name: 'hotkey_relay_lite',
    attempts: [
      { kind: 'form', method: 'get', fields: [['run_s', gbk(NEXT_TRACK.token)]] },
      { kind: 'image' },
    ],
  },
  {
    name: 'hotkey_relay_lite',
    hidesReferrer: true,
    attempts: [
      { kind: 'form', method: 'get', fields: [['run_s', gbk(NEXT_TRACK.token)]] },
      { kind: 'image' },
      { kind: 'frame' },
    ],
  },
];

for (const { name, attempts, hidesReferrer } of EDITIONS) {
  describe(`${name}: pages of another site press nothing${hidesReferrer ? ', however they hide where they come from' : ''}`, () => {
    let player;
    let relay;
    let otherSite;

    before(async () => {
      player = await startFakePlayer();
      relay = await startEdition(name);
      otherSite = await startOtherSite(attempts, { hidesReferrer });
    });
    after(async () => {
      await otherSite?.close();
      await relay?.stop();
      await player?.stop();
    });

    for (const engine of ENGINES) {
      test(`${engine}: the other site's attempts are answered and play nothing; the page itself still plays`, async () => {
        const start = player.chords().length;
        const runsBefore = relay.shutdownRuns().length;
        const answeredBefore = otherSite.answered();
        const browser = await openBrowser(engine);
        try {
          await browser.goto(`${OTHER_SITE}/`);
          await waitUntil(() => otherSite.answered() >= answeredBefore + attempts.length, 15_000, 'every attempt answered');
          await sleep(SETTLE_MS);
          assert.deepEqual(player.chords().slice(start), [], 'no chord');
          assert.equal(relay.shutdownRuns().length, runsBefore, 'no shutdown command');
          assert.ok(relay.isRunning(), 'the program still runs');

          // The same browser, on the program's own page.
          await browser.goto(PROGRAM);
          await browser.pressButton(NEXT_TRACK.label);
          await player.waitForChords(start + 1);
          assert.deepEqual(player.chords().slice(start), [CHORD_LETTER[NEXT_TRACK.label]]);
        } finally {
          await browser.close();
        }
      });
    }
  });
}

after(() => stopWine());
