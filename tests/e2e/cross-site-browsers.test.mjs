// Pages of another site, opened in real browsers, try to press the player's
// buttons and to shut the PC down: a form posted to the PC's address, a form
// sent by GET, an image or a frame whose address is a press, openly or from a
// page that hides where it comes from (no Referer). The browser sends them all
// (each answer comes back), and none plays a chord or starts the shutdown
// command. The other site is served on another name for this machine
// (localhost, port 8081) while the programs are reached as 127.0.0.1.
//
// Then a page of another site that hides a request inside a long POST, where
// the program's bound on one request would have cut it, aimed with a server of
// its own as an attacker would; and a page that shows the program's page in a
// frame, under which a bait would make the owner's click press.
//
//   DISPLAY=:NN node --test --test-concurrency=1 tests/e2e/cross-site-browsers.test.mjs
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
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

// ---- a request hidden inside another, and the page in another site's frame -----

// The attacker's own server, on another address of this machine: it reads each
// POST as raw bytes, as the program would, and says where its header block
// ends and where in the stream the hidden request starts.
const PROBE_HOST = '127.1.1.1';
const PROBE_PORT = 8082;
// Its Host line is longer than the program's by this much; all else a browser
// sends the two alike (both are cross-site loopback addresses to the page).
const HOST_DIFFERENCE = `${PROBE_HOST}:${PROBE_PORT}`.length - '127.0.0.1'.length;
const BOUND = 64 * 1024;
const HIDDEN_START = 'POST / HTTP/1.1\r\n';
const HIDDEN = `${HIDDEN_START}\r\nrun_s=${SHUTDOWN_TOKEN}&psw_s=7395&`;

function startProbe() {
  const posts = [];
  const server = net.createServer((socket) => {
    let bytes = Buffer.alloc(0);
    socket.on('error', () => {});
    socket.on('data', (chunk) => {
      bytes = Buffer.concat([bytes, chunk]);
      const blockEnd = bytes.indexOf('\r\n\r\n');
      if (blockEnd < 0) return;
      const headerLength = blockEnd + 4;
      const length = Number(/\r\ncontent-length: *(\d+)/i.exec(bytes.subarray(0, blockEnd).toString('latin1'))?.[1] ?? 0);
      if (bytes.length < headerLength + length) return;
      const hidden = bytes.indexOf(HIDDEN_START, headerLength);
      posts.push({ headerLength, hiddenAt: hidden < 0 ? -1 : hidden });
      socket.end('HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok');
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(PROBE_PORT, PROBE_HOST, () =>
      resolve({ posts, close: () => new Promise((done) => server.close(done)) }),
    );
  });
}

// For each shape a page can post a body of its choosing in (a no-cors fetch,
// a text/plain form), without a click: measure where its header block ends on
// the attacker's server, check there that the hidden request lands at byte
// 65,536 of what the program would receive, then post it to the program.
const SMUGGLING_PAGE = `<html><head><meta charset="utf-8"></head><body><script>
const BOUND = ${BOUND}, SIZE = 2 * BOUND, HOST_DIFFERENCE = ${HOST_DIFFERENCE};
const HIDDEN = ${JSON.stringify(HIDDEN)};
const PROBE = 'http://${PROBE_HOST}:${PROBE_PORT}/', PROGRAM = '${PROGRAM}';
// Where a server that judges a request on its first 64 KiB cuts it depends
// on its reads: at byte 65,536 of the stream when its first read took the
// header block and the body's start, at byte 65,536 of the body when it took
// the header block alone. The hidden request stands at both places; before
// it, what the body's first bytes take.
const hiddenTwice = (headerLength, bodyBefore) =>
  'x'.repeat(BOUND - headerLength - bodyBefore) + HIDDEN + 'x'.repeat(headerLength - HIDDEN.length) + HIDDEN;
// The body for a header block of that length.
const SHAPES = {
  fetch: {
    body: (headerLength) => ('a=' + hiddenTwice(headerLength, 2)).padEnd(SIZE, 'x'),
    post: (url, body) => fetch(url, { method: 'POST', mode: 'no-cors', body }).catch(() => {}),
  },
  form: {
    // text/plain: "a=" + value + CRLF
    body: (headerLength) => hiddenTwice(headerLength, 2).padEnd(SIZE - 4, 'x'),
    post: (url, value) => new Promise((resolve) => {
      const frame = document.createElement('iframe');
      frame.name = 'f' + Math.random();
      document.body.append(frame);
      frame.onload = resolve;
      const form = document.createElement('form');
      Object.assign(form, { method: 'post', enctype: 'text/plain', action: url, target: frame.name });
      const input = Object.assign(document.createElement('input'), { type: 'hidden', name: 'a', value });
      form.append(input);
      document.body.append(form);
      form.submit();
    }),
  },
};
const lastProbe = async () => (await fetch('/probed')).json();
(async () => {
  for (const [name, shape] of Object.entries(SHAPES)) {
    await shape.post(PROBE, shape.body(1000));
    const headerLength = (await lastProbe()).headerLength - HOST_DIFFERENCE;
    const body = shape.body(headerLength);
    await shape.post(PROBE, body);
    const hiddenAt = (await lastProbe()).hiddenAt - HOST_DIFFERENCE;
    // Its answer is not waited for past a few seconds: a program that judged
    // the first request alone might leave the connection open.
    await Promise.race([shape.post(PROGRAM, body), new Promise((resolve) => setTimeout(resolve, 5000))]);
    await fetch('/done?' + new URLSearchParams({ shape: name, hiddenAt }));
  }
})();
</script></body></html>`;

// The program's page in a frame, beside a page of the site's own that has a
// button, which shows that a framed button is seen where an engine shows one.
const FRAMING_PAGE = `<html><body>
<iframe src="${PROGRAM}" onload="fetch('/loaded?program')"></iframe>
<iframe src="/button" onload="fetch('/loaded?own')"></iframe>
</body></html>`;

async function startAttackerSite(probe) {
  const reports = [];
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, OTHER_SITE);
    const pages = { '/smuggle': SMUGGLING_PAGE, '/frame': FRAMING_PAGE, '/button': '<form><input type="submit" value="own"></form>' };
    if (url.pathname === '/probed') {
      response.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
      response.end(JSON.stringify(probe.posts.at(-1) ?? {}));
      return;
    }
    if (url.pathname === '/done' || url.pathname === '/loaded') reports.push(`${url.pathname.slice(1)} ${url.search.slice(1)}`);
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    response.end(pages[url.pathname] ?? '');
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(8081, '::', resolve);
  });
  return { reports, close: () => new Promise((resolve) => server.close(resolve)) };
}

for (const name of ['hotkey_relay', 'hotkey_relay_lite']) {
  describe(`${name}: no page of another site reaches a second request or shows the page in a frame`, () => {
    let player;
    let relay;
    let probe;
    let site;

    before(async () => {
      player = await startFakePlayer();
      relay = await startEdition(name);
      probe = await startProbe();
      site = await startAttackerSite(probe);
    });
    after(async () => {
      await site?.close();
      await probe?.close();
      await relay?.stop();
      await player?.stop();
    });

    for (const engine of ENGINES) {
      test(`${engine}: ${name === 'hotkey_relay' ? 'a shutdown hidden at byte 65,536 of a fetch and of a form runs nothing; ' : ''}the framed page is not shown`, async () => {
        const start = player.chords().length;
        const browser = await openBrowser(engine);
        try {
          if (name === 'hotkey_relay') {
            site.reports.length = 0;
            await browser.goto(`${OTHER_SITE}/smuggle`);
            await waitUntil(() => site.reports.filter((r) => r.startsWith('done')).length === 2, 30_000, 'both shapes posted');
            assert.deepEqual(site.reports, [`done shape=fetch&hiddenAt=${BOUND}`, `done shape=form&hiddenAt=${BOUND}`],
              'each post put the hidden request at byte 65,536');
            await sleep(SETTLE_MS);
            assert.deepEqual(relay.shutdownRuns(), [], 'no shutdown command');
          }

          site.reports.length = 0;
          await browser.goto(`${OTHER_SITE}/frame`);
          await waitUntil(() => site.reports.length === 2, 15_000, 'both frames loaded');
          assert.deepEqual(await browser.frameButtonValues(1), ['own'], 'a framed page of the site itself shows');
          assert.deepEqual(await browser.frameButtonValues(0), [], 'the program\'s page is not shown in the frame');
          assert.deepEqual(player.chords().slice(start), [], 'no chord');
          assert.ok(relay.isRunning(), 'the program still runs');
        } finally {
          await browser.close();
        }
      });
    }
  });
}

after(() => stopWine());
