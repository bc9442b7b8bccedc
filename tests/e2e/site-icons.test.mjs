// The site's icons from each edition under Wine: the tab's icon is the
// program's icon file as it was compiled in, the home screen's a 180 x 180 PNG
// of the same artwork; both are made and served on the program's one thread;
// and Chromium takes the icon for the page's tab.
//
//   DISPLAY=:NN node --test --test-concurrency=1 tests/e2e/site-icons.test.mjs
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { openBrowser } from './lib/browsers.mjs';
import { REPO, rawRequest, sleep, startEdition, stopWine, waitUntil } from './lib/harness.mjs';

const ICON_FILE = readFileSync(path.join(REPO, 'win32/resources/program.ico'));
const CACHING = 'Cache-Control: max-age=86400';
const NOT_FRAMED = ['X-Frame-Options: DENY', "Content-Security-Policy: frame-ancestors 'none'"];

const request = (target, method = 'GET') =>
  `${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: image/avif,image/webp,image/*,*/*\r\n\r\n`;

// The header block's lines and the body of an answer.
function parseAnswer({ data, closedByServer }) {
  assert.ok(closedByServer, 'the server closes the connection');
  const end = data.indexOf('\r\n\r\n');
  assert.ok(end > 0, 'a header block');
  return { lines: data.subarray(0, end).toString('latin1').split('\r\n'), body: data.subarray(end + 4) };
}

function imageMagick(command, args, input) {
  const result = spawnSync(command, args, { input, maxBuffer: 1 << 24 });
  if (result.status !== 0) throw new Error(`${command} ${args.join(' ')}: ${result.stderr}`);
  return result.stdout;
}
// Red, green, blue and alpha of every pixel, as ImageMagick decodes the image.
const rgbaPixels = (image, format) => imageMagick('convert', [`${format}:-`, 'rgba:-'], image);

// Watches the process for threads being started until stop() (strace on it
// and on every thread it has); null when the process cannot be traced here.
async function watchThreadStarts(pid) {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'thread-starts-'));
  const log = path.join(dir, 'clone.log');
  const strace = spawn('strace', ['-f', '-e', 'trace=clone,clone3', '-o', log, '-p', String(pid)], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let said = '';
  strace.stderr.on('data', (chunk) => (said += chunk));
  const exited = new Promise((resolve) => strace.on('close', resolve));
  strace.on('error', () => {});
  const attached = await waitUntil(() => /attached/.test(said) || strace.exitCode !== null || strace.killed, 10_000,
    'strace to attach').catch(() => false);
  if (!attached || strace.exitCode !== null) {
    strace.kill();
    rmSync(dir, { recursive: true, force: true });
    return null;
  }
  return {
    async stop() {
      strace.kill('SIGINT');
      const stopped = await Promise.race([exited.then(() => true), sleep(5_000).then(() => false)]);
      if (!stopped) strace.kill('SIGKILL');
      const started = readFileSync(log, 'latin1').split('\n').filter((line) => line.includes('CLONE_THREAD'));
      rmSync(dir, { recursive: true, force: true });
      return started;
    },
  };
}

for (const edition of ['hotkey_relay_lite', 'hotkey_relay']) {
  describe(`${edition}: the site's icons`, () => {
    let relay;

    before(async () => {
      relay = await startEdition(edition);
    });
    after(async () => {
      await relay?.stop();
      await stopWine();
    });

    test('the icon file as compiled in, and a 180 x 180 PNG of the same artwork, made on the one thread', async (t) => {
      const watch = await watchThreadStarts(relay.pid);
      if (!watch) t.diagnostic('strace cannot watch the program here: its threads go unchecked');
      const favicon = parseAnswer(await rawRequest(request('/favicon.ico')));
      const tiles = [
        parseAnswer(await rawRequest(request('/apple-touch-icon.png'))),
        parseAnswer(await rawRequest(request('/apple-touch-icon-precomposed.png?v=2'))),
      ];
      const head = parseAnswer(await rawRequest(request('/favicon.ico', 'HEAD')));
      const threadStarts = await watch?.stop();

      assert.deepEqual(favicon.lines, [
        'HTTP/1.0 200 OK', 'Content-Type: image/x-icon', `Content-Length: ${ICON_FILE.length}`, CACHING,
        ...NOT_FRAMED, 'Connection: close',
      ]);
      assert.ok(favicon.body.equals(ICON_FILE), 'the bytes of win32/resources/program.ico');
      assert.deepEqual(head.lines, favicon.lines);
      assert.equal(head.body.length, 0, 'HEAD: no body');

      for (const tile of tiles) {
        assert.deepEqual(tile.lines, [
          'HTTP/1.0 200 OK', 'Content-Type: image/png', `Content-Length: ${tile.body.length}`, CACHING, ...NOT_FRAMED,
          'Connection: close',
        ]);
        assert.ok(tile.body.equals(tiles[0].body), 'both addresses get the same PNG');
      }
      const described = imageMagick('identify', ['-format', '%m %w %h %[opaque]', 'png:-'], tiles[0].body).toString();
      assert.equal(described, 'PNG 180 180 true');
      // The artwork: a white triangle in the middle of a blue square that darkens downwards.
      const pixels = rgbaPixels(tiles[0].body, 'png');
      const at = (x, y) => [...pixels.subarray((y * 180 + x) * 4, (y * 180 + x) * 4 + 3)];
      assert.deepEqual(at(90, 90), [255, 255, 255]);
      const [top, bottom] = [at(5, 5), at(5, 175)];
      assert.ok(top[0] === 30 && top[2] > 200 && bottom[2] < 140, `blue, darker below: ${top} ${bottom}`);

      if (threadStarts) assert.deepEqual(threadStarts, [], 'no thread started while making and serving the icons');
      const page = parseAnswer(await rawRequest(request('/')));
      assert.equal(page.lines[1], 'Content-Type: text/html; charset=gb2312', 'the page is still the page');
    });

    test('Chromium takes the program\'s icon for the tab', async () => {
      const browser = await openBrowser('chromium');
      try {
        await browser.goto('http://127.0.0.1/');
        assert.equal(await browser.title(), 'Tavrelo');
        // Chromium picks the ICO's 16-pixel image for a tab at 100 %, and stores it a moment after the page loads.
        const expected = rgbaPixels(ICON_FILE, 'ico');
        const sixteen = expected.subarray(0, 16 * 16 * 4);
        let shown;
        await waitUntil(async () => {
          shown = rgbaPixels(await browser.tabIcon(), 'png');
          return shown.equals(sixteen);
        }, 15_000, () => `the tab's icon to be the program's 16-pixel image (${shown?.length} bytes, first ${[...(shown ?? [])].slice(0, 4)})`);
      } finally {
        await browser.close();
      }
    });
  });
}
