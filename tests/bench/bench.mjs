// What one request costs each program under Wine, set against the least any
// Win32 server does here (reference_server.exe: one message-only window,
// WSAAsyncSelect, accept / recv / send / closesocket). Run through
// scripts/bench.sh, which builds what it needs and gives it a network of its own.
//
//   node tests/bench/bench.mjs [--quick] [--rounds N] [--slices K] [--duration S]
//
// In one run: page requests at concurrency 1, 8 and 64 to each edition, to a
// reference answering as many bytes and to the same reference with a visible
// window, running beside it on other ports; at each concurrency the load goes
// from one to the next in short slices (K slices of S seconds each per round),
// and the editions take turns round by round. Printed:
// req/s, p50, p99 and CPU per request (the program plus Wine's server), with
// their ratios to the reference. Then the
// press latency (request written to the player's first key-down), the native
// cost of judging a request, the start-up time to port 80 accepting, resident
// memory after start and after a number of requests, and the executables'
// sizes. Everything goes to the output and to build/bench/figures.txt and
// figures.json (BENCH_OUT names another directory).
//
// Then, per press kind, the time from a press written to the first byte of its
// answer, with a stand-in player window that retitles itself 50 ms and 700 ms
// after previous and next, and whether the page the answer leads to shows the
// new title; and Chromium, standing in for a phone, from a tap on volume up and
// on next to the page it leads to shown. --presses-only measures the presses
// alone.
//
// Nothing here is a pass mark: the run fails only when a program does not
// start or a request goes unanswered or short.
//
// Environment: as the end-to-end harness (BUILD_WIN, WINEPREFIX, DISPLAY), and
// BENCH_HOST, the native build's tests/bench (load_client, judging_benchmark).
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

import net from 'node:net';

import { openBrowser } from '../e2e/lib/browsers.mjs';
import {
  BUILD_WIN,
  CONTROL_PORT,
  REPO,
  rawRequest,
  relayWindow,
  startEdition,
  startFakePlayer,
  startTitleWindow,
  stopWine,
  wineserverPid,
} from '../e2e/lib/harness.mjs';
import { BUTTONS } from '../e2e/lib/buttons.mjs';

const { values: options } = parseArgs({
  options: {
    quick: { type: 'boolean', default: false },
    rounds: { type: 'string' },
    slices: { type: 'string' },
    duration: { type: 'string' },
    'presses-only': { type: 'boolean', default: false },
  },
});
const PRESSES_ONLY = options['presses-only'];
const QUICK = options.quick;
// Many short rounds rather than a few long ones: the medians then shrug off a
// busy moment of the machine. Within a round, many short slices in turn rather
// than one long one each: on a shared virtual machine one load run's rate can
// be half or twice the next one's, whatever its length (0.25 s or 1.5 s made
// no difference), so a program's figure for the round sums several runs, each
// next to the other programs' runs.
const ROUNDS = Number(options.rounds ?? (QUICK ? 2 : 8));
const SLICES = Number(options.slices ?? (QUICK ? 2 : 5));
const SLICE_S = Number(options.duration ?? (QUICK ? 0.5 : 0.3));
const CONCURRENCIES = [1, 8, 64];
const MEMORY_REQUESTS = QUICK ? 2_000 : 10_000;
const PRESSES = { simple: 50, full: QUICK ? 10 : 50 };
const PRESS_INTERVAL_MS = 20; // the previous chord is over before the next request
// Per press kind and player: presses answered, and Chromium's taps.
const ANSWER_PRESSES = QUICK ? 4 : 20;
const BROWSER_TAPS = QUICK ? 3 : 10;
const PLAYER_RETITLE_MS = [50, 700]; // after the chord of previous and next
// A burst of presses of next all at once, against a player that retitles its
// window 700 ms after each: every answer is to leave within its bound of
// 1,000 ms and this much of its chord, and a page asked meanwhile within a second.
const BURST_PRESSES = QUICK ? 60 : 300;
const BURST_PLAYER_MS = 700;
const BURST_SLACK_MS = 250;
const BURST_PAGE_BOUND_MS = 1000;
const VK_CONTROL = 0x11;
const SETTLE_MS = 1000; // after start, before the memory is read and the load or the presses begin
const ROUND_RETRIES = 2;

const BENCH_HOST = process.env.BENCH_HOST || path.join(REPO, 'build/bench-host/tests/bench');
const OUT = process.env.BENCH_OUT || path.join(REPO, 'build/bench');
const CLOCK_TICKS_PER_S = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout) || 100;

// ---- the requests, as a phone's browser sends them ----------------------------

const BROWSER_HEADERS =
  'Host: 192.168.1.20\r\n' +
  'Connection: keep-alive\r\n' +
  'Upgrade-Insecure-Requests: 1\r\n' +
  'User-Agent: Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
  'Chrome/126.0.0.0 Mobile Safari/537.36\r\n' +
  'Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,*/*;q=0.8,' +
  'application/signed-exchange;v=b3;q=0.7\r\n' +
  'Accept-Encoding: gzip, deflate\r\n' +
  'Accept-Language: zh-CN,zh;q=0.9,en;q=0.8\r\n';
const NEXT_TRACK = BUTTONS.find((button) => button.letter === 'K');
const FULL_PRESS_BODY = `run_s=${NEXT_TRACK.token}&psw_s=`;
const REQUESTS = {
  page: `GET / HTTP/1.1\r\n${BROWSER_HEADERS}\r\n`,
  simplePress: `GET /?run_s=${NEXT_TRACK.token} HTTP/1.1\r\n${BROWSER_HEADERS}Referer: http://192.168.1.20/\r\n\r\n`,
  fullPress:
    `POST / HTTP/1.1\r\n${BROWSER_HEADERS}Referer: http://192.168.1.20/\r\n` +
    `Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ${FULL_PRESS_BODY.length}\r\n\r\n${FULL_PRESS_BODY}`,
};
const requestFile = (name) => path.join(OUT, `request-${name}.txt`);
// A press of any button, as each edition's page sends it.
const simplePressOf = (token) =>
  `GET /?run_s=${token} HTTP/1.1\r\n${BROWSER_HEADERS}Referer: http://192.168.1.20/\r\n\r\n`;
const fullPressOf = (token) => {
  const body = `run_s=${token}&psw_s=`;
  return `POST / HTTP/1.1\r\n${BROWSER_HEADERS}Referer: http://192.168.1.20/\r\n` +
    `Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ${body.length}\r\n\r\n${body}`;
};

// ---- measuring from the Linux side --------------------------------------------

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const percentile = (values, fraction) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(fraction * sorted.length))];
};

// Runs a native tool and resolves to its output lines; a failure rejects.
function runTool(file, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(file, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.setEncoding('utf8').on('data', (chunk) => (out += chunk));
    child.stderr.setEncoding('utf8').on('data', (chunk) => (err += chunk));
    child.on('error', reject);
    child.on('exit', (code) =>
      code === 0 ? resolve(out.trim().split('\n')) : reject(new Error(`${path.basename(file)} ${args.join(' ')}: exit ${code}\n${out}${err}`)),
    );
  });
}

// With two CPUs or more, the serving side (the program and Wine's server) is
// kept on one CPU and the load client on another. Left to the scheduler, the
// same program's rate jumps between two levels several times apart, as the
// three processes land on the same CPU or on different ones; kept in place,
// a slice measures what a request costs the serving side.
function allowedCpus() {
  const list = /^Cpus_allowed_list:\s*(.*)$/m.exec(readFileSync('/proc/self/status', 'latin1'))?.[1] ?? '';
  return list.split(',').filter(Boolean).flatMap((range) => {
    const [first, last = first] = range.split('-').map(Number);
    return Array.from({ length: last - first + 1 }, (_, i) => String(first + i));
  });
}
const [SERVING_CPU, LOAD_CPU] = allowedCpus();
const PINNED = LOAD_CPU !== undefined;

function pinToServingCpu(pid) {
  if (PINNED) spawnSync('taskset', ['-a', '-c', '-p', SERVING_CPU, String(pid)], { stdio: 'ignore' });
}

async function loadRun({ port = CONTROL_PORT, request, concurrency, durationS, count, expectBytes, extra = [] }) {
  const args = ['--port', String(port), '--concurrency', String(concurrency), '--request-file', requestFile(request), '--expect-bytes', String(expectBytes)];
  args.push(...(count ? ['--count', String(count)] : ['--duration', String(durationS)]), ...extra);
  const loadClient = path.join(BENCH_HOST, 'load_client');
  const lines = PINNED ? await runTool('taskset', ['-c', LOAD_CPU, loadClient, ...args]) : await runTool(loadClient, args);
  return { ...JSON.parse(lines.at(-1)), lines };
}

// User plus system CPU time in seconds, all threads.
function cpuSeconds(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS_PER_S;
}

function residentKiB(pid) {
  const match = /^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'latin1'));
  return Number(match[1]);
}

// Threads of the process (a process that has ever had a second one pays more
// for every C library call under Wine).
function threadCount(pid) {
  return Number(/^Threads:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'latin1'))[1]);
}

// ---- the programs ----------------------------------------------------------------

const REFERENCE_EXE = path.join(BUILD_WIN, 'tests/bench/reference_server.exe');
const REFERENCE_PORT = 8080; // beside the edition on port 80
const WINDOWED_REFERENCE_PORT = 8081;

async function startProgram(program) {
  const startedAt = performance.now();
  const running =
    program.kind === 'reference'
      ? await startEdition('reference_server', {
          exe: REFERENCE_EXE,
          port: program.port,
          args: ['--answer-bytes', String(program.answerBytes), '--port', String(program.port), ...(program.args ?? [])],
        })
      : await startEdition(program.edition);
  return { running, startUpMs: performance.now() - startedAt };
}

async function pageAnswerBytes(edition) {
  const { running } = await startProgram({ kind: 'edition', edition });
  try {
    const answer = await rawRequest(REQUESTS.page);
    if (!answer.closedByServer || answer.data.length === 0) throw new Error(`${edition} did not answer the page request`);
    return answer.data.length;
  } finally {
    await running.stop();
  }
}

// ---- the phases ------------------------------------------------------------------

const problems = [];

function noteProblems(label, run) {
  if (run.failed || run.short) problems.push(`${label}: ${run.failed} failed, ${run.short} short of ${run.answered + run.failed}`);
}

// One slice of load on one program, and the CPU it and Wine's server spent meanwhile.
async function loadSlice(program, running, concurrency) {
  const server = wineserverPid();
  const cpuBefore = cpuSeconds(running.pid) + cpuSeconds(server);
  const run = await loadRun({ port: program.port, request: 'page', concurrency, durationS: SLICE_S, expectBytes: program.answerBytes });
  return { run, cpuSeconds: cpuSeconds(running.pid) + cpuSeconds(server) - cpuBefore };
}

// A program's figures for one round at one concurrency, from its slices: the
// rate and CPU over all of them together, the latencies as the slices' medians.
function roundSample(program, round, concurrency, slices) {
  const sum = (value) => slices.reduce((total, slice) => total + value(slice), 0);
  const answered = sum((slice) => slice.run.answered);
  const run = {
    answered,
    failed: sum((slice) => slice.run.failed),
    short: sum((slice) => slice.run.short),
    seconds: sum((slice) => slice.run.seconds),
    p50Ms: median(slices.map((slice) => slice.run.p50Ms)),
    p99Ms: median(slices.map((slice) => slice.run.p99Ms)),
    maxMs: Math.max(...slices.map((slice) => slice.run.maxMs)),
    slicesRequestsPerSecond: slices.map((slice) => Math.round(slice.run.requestsPerSecond)),
  };
  run.requestsPerSecond = answered / run.seconds;
  const cpuUsPerRequest = answered ? (sum((slice) => slice.cpuSeconds) * 1e6) / answered : NaN;
  noteProblems(`${program.name}, round ${round}, concurrency ${concurrency}`, run);
  console.log(
    `  round ${round} ${program.name.padEnd(42)} c=${String(concurrency).padEnd(3)}` +
      `${run.requestsPerSecond.toFixed(0).padStart(6)} req/s  p50 ${run.p50Ms.toFixed(2)} ms  p99 ${run.p99Ms.toFixed(2)} ms` +
      `  CPU ${cpuUsPerRequest.toFixed(0)} µs/req${run.failed || run.short ? `  (${run.failed} failed, ${run.short} short)` : ''}`,
  );
  return { program: program.name, round, concurrency, run, cpuUsPerRequest };
}

// Once its window is drawn and the program waits for messages: a program
// that is still setting up its window would be measured doing that too (the
// first presses after a start took up to 115 ms).
const settle = () => new Promise((resolve) => setTimeout(resolve, SETTLE_MS));

// One group's share of a round: its programs started side by side, the load
// at each concurrency in slices taken in turn, and the programs stopped. The
// first round also reads their memory before and after MEMORY_REQUESTS.
async function measureGroupRound(group, round) {
  const samples = [];
  const startUps = [];
  const memory = {};
  const running = [];
  try {
    for (const program of group) {
      const { running: started, startUpMs } = await startProgram(program);
      running.push(started);
      startUps.push(startUpMs);
      pinToServingCpu(started.pid);
    }
    pinToServingCpu(wineserverPid());
    await settle();
    if (round === 1) {
      const atStartKiB = running.map((program) => residentKiB(program.pid));
      for (const [i, program] of group.entries()) {
        const run = await loadRun({ port: program.port, request: 'page', concurrency: 8, count: MEMORY_REQUESTS, expectBytes: program.answerBytes });
        noteProblems(`${program.name}, ${MEMORY_REQUESTS} requests`, run);
        memory[program.name] = {
          atStartKiB: atStartKiB[i],
          afterKiB: residentKiB(running[i].pid),
          requests: run.answered,
          threads: threadCount(running[i].pid),
        };
      }
    }
    for (const concurrency of CONCURRENCIES) {
      const slices = group.map(() => []);
      for (let turn = 0; turn < SLICES; ++turn) {
        for (const i of group.map((_, k) => (k + round + turn) % group.length))
          slices[i].push(await loadSlice(group[i], running[i], concurrency));
      }
      for (const [i, program] of group.entries()) samples.push(roundSample(program, round, concurrency, slices[i]));
    }
    return { samples, startUps, memory };
  } catch (error) {
    console.log(`  round ${round} broke off: ${error.message}`);
    for (const line of whatIsStillRunning(group, running)) console.log(`    ${line}`);
    // The round is taken again, but a program that ended under load is a
    // finding in itself, not to be hidden by the retry.
    const ended = running.flatMap((program, i) => (program.isRunning() ? [] : [group[i].name]));
    if (ended.length) problems.push(`round ${round}: ${ended.join(', ')} ended while measured`);
    throw error;
  } finally {
    for (const program of running) await program.stop();
  }
}

// What a broken-off round leaves behind, for the reader to find the cause:
// which programs still run (or how they ended), and whether the X server answers.
function whatIsStillRunning(group, running) {
  const lines = running.map((program, i) => {
    const stderr = program.stderr().trim().split('\n').slice(-3).join(' | ');
    return `${group[i].name}: ${program.isRunning() ? 'running' : 'ended'}${stderr ? ` (stderr: ${stderr})` : ''}`;
  });
  const display = spawnSync('xdpyinfo', [], { stdio: 'ignore', timeout: 5000 });
  lines.push(`X display ${process.env.DISPLAY}: ${display.status === 0 ? 'answers' : 'does not answer'}`);
  return lines;
}

// Each edition runs beside its references (on other ports), and the load
// goes from one to the next, slice by slice, at each concurrency, so that
// whatever else the machine does at that moment weighs on all alike; which of
// them goes first turns slice by slice. The editions take turns round by round.
// A group's round that breaks off (a program or Wine's server gone) is noted,
// Wine is started afresh and the round taken again, up to ROUND_RETRIES times.
async function measurePageLoad(groups) {
  const samples = []; // { program, round, concurrency, run, cpuUsPerRequest }
  const programs = groups.flat();
  const startUps = Object.fromEntries(programs.map((p) => [p.name, []]));
  const memory = {};
  const retries = [];
  for (let round = 1; round <= ROUNDS; ++round) {
    for (const group of groups) {
      for (let attempt = 0; ; ++attempt) {
        try {
          const result = await measureGroupRound(group, round);
          samples.push(...result.samples);
          group.forEach((program, i) => startUps[program.name].push(result.startUps[i]));
          Object.assign(memory, result.memory);
          break;
        } catch (error) {
          if (attempt === ROUND_RETRIES) throw error;
          retries.push(`round ${round}, ${group.at(-1).name}: ${error.message}`);
          await stopWine();
        }
      }
    }
  }
  return { samples, startUps, memory, retries };
}

// Request written (load_client's clock) to the player's first key-down (the
// player's log), one press at a time.
async function measurePresses(player, edition, request, presses) {
  const { running } = await startProgram({ kind: 'edition', edition });
  try {
    await settle();
    const keysBefore = player.keyEvents().length;
    const run = await loadRun({
      request,
      concurrency: 1,
      count: presses,
      expectBytes: 1,
      extra: ['--interval-ms', String(PRESS_INTERVAL_MS), '--send-times'],
    });
    noteProblems(`${edition}, presses`, run);
    // Every chord starts with Control's key-down; the last one may still be on
    // its way when the last answer is in.
    const chordStarts = () => player.keyEvents().slice(keysBefore).filter((key) => key.down && key.vk === VK_CONTROL);
    const deadline = Date.now() + 5_000;
    while (chordStarts().length < presses && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    const sentAt = run.lines.filter((line) => line.startsWith('sent ')).map((line) => Number(line.slice(5)));
    const starts = chordStarts();
    if (starts.length !== presses) problems.push(`${edition}: ${starts.length} chords for ${presses} presses`);
    const latencies = sentAt.slice(0, starts.length).map((sent, i) => starts[i].t - sent);
    return { presses, heard: latencies.length, keyDownP50Ms: median(latencies), keyDownP99Ms: percentile(latencies, 0.99), answer: run };
  } finally {
    await running.stop();
  }
}

// ---- answers to presses ------------------------------------------------------------

// One request on a connection of its own: milliseconds from its last byte
// written to the first byte of the answer, and the whole answer.
function timedRequest(request, { timeoutMs = 10_000 } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(CONTROL_PORT, '127.0.0.1');
    const chunks = [];
    let writtenAt;
    let firstByteMs;
    const timer = setTimeout(() => socket.destroy(new Error(`no answer within ${timeoutMs} ms`)), timeoutMs);
    socket.setNoDelay(true);
    socket.on('connect', () => {
      socket.write(Buffer.from(request, 'latin1'));
      writtenAt = performance.now();
    });
    socket.on('data', (chunk) => {
      firstByteMs ??= performance.now() - (writtenAt ?? performance.now());
      chunks.push(chunk);
    });
    socket.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    socket.on('end', () => {
      clearTimeout(timer);
      socket.destroy();
      resolve({ firstByteMs, data: Buffer.concat(chunks) });
    });
  });
}

// The song title line of the full edition's page (ASCII titles here).
const TITLE_OPEN = '<p style="font-size:30px;color:#ff0000"><b>';
async function pageTitle() {
  const page = (await timedRequest(REQUESTS.page)).data.toString('latin1');
  const start = page.indexOf(TITLE_OPEN);
  return start < 0 ? undefined : page.slice(start + TITLE_OPEN.length, page.indexOf('</b>', start));
}

// Each button pressed count times, one at a time: the first byte of each
// answer, and for the full edition whether the page the browser is then sent
// on to shows another title than before the press.
async function measureAnswers(edition, pressOf, count, { readsTitle }) {
  const kinds = {};
  for (const { name, token, letter } of BUTTONS) {
    const firstByteMs = [];
    let retitled = 0;
    for (let i = 0; i < count; ++i) {
      const before = readsTitle ? await pageTitle() : undefined;
      const { firstByteMs: ms, data } = await timedRequest(pressOf(token));
      if (!data.toString('latin1').startsWith('HTTP/1.0 303')) problems.push(`${edition}, ${name}: no redirect`);
      firstByteMs.push(ms);
      if (readsTitle && (await pageTitle()) !== before) ++retitled;
      await new Promise((resolve) => setTimeout(resolve, PRESS_INTERVAL_MS));
    }
    kinds[letter] = { name, presses: count, p50Ms: median(firstByteMs), maxMs: Math.max(...firstByteMs), retitled };
  }
  return kinds;
}

// A stand-in player window that retitles itself retitleMs after previous and
// next, picked in the full edition's window.
async function withRetitlingPlayer(retitleMs, measure) {
  const song = await startTitleWindow(`Song ${retitleMs}`, {
    at: [20, 20],
    retitleOnKey: { letter: 'JK', delayMs: retitleMs, title: `Song ${retitleMs}`, numbered: true },
  });
  try {
    await relayWindow.pick(`Song ${retitleMs}`);
    return await measure();
  } finally {
    await song.stop();
  }
}

// Chromium as a phone: from a tap to the page it leads to loaded, for volume
// up and next, and whether the page after next shows another title.
async function measureTaps(browser) {
  await browser.goto('http://127.0.0.1/');
  const taps = {};
  for (const label of ['音量加', '下一首']) {
    const shownMs = [];
    let retitled = 0;
    for (let i = 0; i < BROWSER_TAPS; ++i) {
      const before = await browser.songTitle().catch(() => undefined);
      shownMs.push(await browser.tapForPage(label));
      if ((await browser.songTitle().catch(() => undefined)) !== before) ++retitled;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    taps[label] = { taps: BROWSER_TAPS, p50Ms: median(shownMs), maxMs: Math.max(...shownMs), retitled };
  }
  return taps;
}

// One request on a connection of its own, resolving to the time (Date.now())
// its answer's first byte came, and whether it was a redirect.
function answeredAt(request, { timeoutMs = 30_000 } = {}) {
  return new Promise((resolve) => {
    const socket = net.connect(CONTROL_PORT, '127.0.0.1');
    let at;
    let first = '';
    const timer = setTimeout(() => socket.destroy(), timeoutMs);
    socket.on('connect', () => socket.write(Buffer.from(request, 'latin1')));
    socket.on('data', (chunk) => {
      if (at === undefined) {
        at = Date.now();
        first = chunk.toString('latin1', 0, 12);
      }
    });
    const done = () => {
      clearTimeout(timer);
      resolve({ at, redirected: first === 'HTTP/1.0 303' });
    };
    socket.on('error', done);
    socket.on('close', done);
  });
}

// The burst: every press written at once, a page asked for in its middle
// (among the first 256 connections: past them, every place is owed an answer
// and a newcomer waits for one). Answers
// leave in the order their presses came (the answers due at one look go
// oldest first, and a later press never has an earlier bound), so the k-th
// answer is the k-th chord's.
async function measureBurst(player) {
  return withRetitlingPlayer(BURST_PLAYER_MS, async () => {
    const keysBefore = player.keyEvents().length;
    const press = () => answeredAt(fullPressOf(NEXT_TRACK.token));
    const presses = Array.from({ length: BURST_PRESSES / 2 }, press);
    const page = timedRequest(REQUESTS.page).catch(() => ({}));
    presses.push(...Array.from({ length: BURST_PRESSES / 2 }, press));
    const answers = await Promise.all(presses);
    const { firstByteMs: pageMs } = await page;
    const chords = player.keyEvents().slice(keysBefore).filter((k) => k.down && k.vk === 0x4b).map((k) => k.t).sort((a, b) => a - b);
    const answered = answers.filter((a) => a.redirected).map((a) => a.at).sort((a, b) => a - b);
    const lags = answered.slice(0, chords.length).map((at, k) => at - chords[k]);
    const bound = 1000 + BURST_SLACK_MS;
    return {
      presses: BURST_PRESSES,
      chords: chords.length,
      answered: answered.length,
      lagP50Ms: median(lags),
      lagMaxMs: Math.max(...lags),
      late: lags.filter((lag) => lag > bound).length,
      pageMs,
      met: chords.length === BURST_PRESSES && answered.length === BURST_PRESSES && lags.every((lag) => lag <= bound) &&
        pageMs <= BURST_PAGE_BOUND_MS,
    };
  });
}

async function measurePressAnswers(player) {
  const answers = {};
  const taps = {};
  let burst;
  const browser = await openBrowser('chromium', { phone: true });
  try {
    const lite = await startEdition('hotkey_relay_lite');
    try {
      await settle();
      answers.hotkey_relay_lite = await measureAnswers('hotkey_relay_lite', simplePressOf, ANSWER_PRESSES, { readsTitle: false });
      taps.hotkey_relay_lite = await measureTaps(browser);
    } finally {
      await lite.stop();
    }
    const full = await startEdition('hotkey_relay');
    try {
      await settle();
      for (const retitleMs of PLAYER_RETITLE_MS) {
        const label = `hotkey_relay, player ${retitleMs} ms`;
        answers[label] = await withRetitlingPlayer(retitleMs, () =>
          measureAnswers(label, fullPressOf, ANSWER_PRESSES, { readsTitle: true }));
        taps[label] = await withRetitlingPlayer(retitleMs, () => measureTaps(browser));
      }
      burst = await measureBurst(player);
    } finally {
      await full.stop();
    }
  } finally {
    await browser.close();
  }
  return { answers, taps, burst };
}

function executableSizes() {
  const strip = spawnSync('which', ['x86_64-w64-mingw32-strip'], { encoding: 'utf8' }).stdout.trim() || 'strip';
  const dir = path.join(os.tmpdir(), `bench-strip-${process.pid}`);
  mkdirSync(dir, { recursive: true });
  try {
    return ['hotkey_relay_lite', 'hotkey_relay'].map((name) => {
      const built = path.join(BUILD_WIN, `${name}.exe`);
      const copy = path.join(dir, `${name}.exe`);
      copyFileSync(built, copy);
      spawnSync(strip, [copy]);
      return { name, builtBytes: statSync(built).size, strippedBytes: statSync(copy).size };
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// ---- the report ----------------------------------------------------------------

function machine() {
  const cpu = /^model name\s*:\s*(.*)$/m.exec(readFileSync('/proc/cpuinfo', 'utf8'))?.[1] ?? 'unknown CPU';
  const wine = spawnSync(process.env.WINE || '/usr/lib/wine/wine64', ['--version'], { encoding: 'utf8' }).stdout?.trim();
  return `${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC, ${cpu}, ${os.cpus().length} cores, ${wine || 'Wine'}`;
}

const fixed = (value, digits) => (Number.isFinite(value) ? value.toFixed(digits) : '-');
const kib = (bytes) => `${bytes} bytes (${(bytes / 1024).toFixed(0)} KiB)`;

function reportPressAnswers({ answers, taps, burst }, say) {
  say(`Answer to a press, from the request written to the answer's first byte (p50 / max of ${ANSWER_PRESSES} presses each);`);
  say('with a player window that retitles itself that long after previous and next: how many of the pages the');
  say('answers led to showed a new title:');
  for (const [name, kinds] of Object.entries(answers)) {
    say(`  ${name}`);
    for (const kind of Object.values(kinds)) {
      const retitled = name.startsWith('hotkey_relay,') ? `, new title ${kind.retitled} of ${kind.presses}` : '';
      say(`    ${kind.name.padEnd(15)} ${fixed(kind.p50Ms, 2).padStart(8)} / ${fixed(kind.maxMs, 2).padStart(8)} ms${retitled}`);
    }
  }
  say(`Chromium as a phone, from a tap to the page it leads to loaded (p50 / max of ${BROWSER_TAPS} taps each):`);
  for (const [name, labels] of Object.entries(taps)) {
    const parts = Object.entries(labels).map(
      ([label, tap]) => `${label} ${fixed(tap.p50Ms, 0)} / ${fixed(tap.maxMs, 0)} ms` +
        (name.startsWith('hotkey_relay,') && label === '下一首' ? ` (new title ${tap.retitled} of ${tap.taps})` : ''),
    );
    say(`  ${name.padEnd(28)} ${parts.join(', ')}`);
  }
  if (burst) {
    say(`A burst of ${burst.presses} presses of 下一首 at once (hotkey_relay, player ${BURST_PLAYER_MS} ms): ${burst.chords} chords,` +
      ` ${burst.answered} answered; from each chord to its answer p50 ${fixed(burst.lagP50Ms, 0)} ms, max ${fixed(burst.lagMaxMs, 0)} ms`);
    say(`  (bound ${1000 + BURST_SLACK_MS} ms: ${burst.late} late); a page asked during the burst: ${fixed(burst.pageMs, 0)} ms` +
      ` (bound ${BURST_PAGE_BOUND_MS} ms). ${burst.met ? 'Met.' : 'NOT MET.'}`);
  }
}

function report({ programs, page, presses, pressAnswers, judging, sizes, answerBytes }) {
  const lines = [];
  const say = (line = '') => lines.push(line);
  say(`Benchmark: ${machine()}`);
  if (PRESSES_ONLY) {
    reportPressAnswers(pressAnswers, say);
    const text = lines.join('\n') + '\n';
    return { text, json: { machine: machine(), quick: QUICK, pressAnswers, problems } };
  }
  say(`${QUICK ? 'Quick run: ' : ''}${ROUNDS} rounds; in each, ${SLICES} slices of ${SLICE_S} s per program and concurrency,`);
  say('taken in turn and summed; medians of the rounds, ratios paired within each round.');
  say(`Page requests: GET / with a phone browser's headers (${REQUESTS.page.length} bytes), loopback;`);
  say(`answers of ${answerBytes.simple} bytes (hotkey_relay_lite) and ${answerBytes.full} bytes (hotkey_relay).`);
  say(PINNED ? `The program and Wine's server on CPU ${SERVING_CPU}, the load client on CPU ${LOAD_CPU}.` : 'One CPU: nothing pinned.');
  say('reference: accept (with the peer\'s address), one recv, send, closesocket, notified on a message-only window;');
  say('windowed: the same with a visible window on its thread, as the programs have. ×ref: to the plain reference.');
  say();
  say('program                                      c    req/s  ×ref  (rounds)     p50 ms   p99 ms  CPU µs/req  ×ref');
  const summary = [];
  for (const program of programs) {
    for (const concurrency of CONCURRENCIES) {
      const of = (name) => page.samples.filter((s) => s.program === name && s.concurrency === concurrency);
      const mine = of(program.name);
      const reference = of(program.reference ?? program.name);
      // Ratios pair each round's slices, which ran side by side.
      const roundRatios = (value) => mine.map((s) => value(s) / value(reference.find((r) => r.round === s.round)));
      const pairedRatio = (value) => median(roundRatios(value));
      const rateRatios = roundRatios((s) => s.run.requestsPerSecond);
      const row = {
        program: program.name,
        concurrency,
        requestsPerSecond: median(mine.map((s) => s.run.requestsPerSecond)),
        ratio: median(rateRatios),
        // How far the rounds agree: the middle half of their ratios.
        ratioQuartiles: [percentile(rateRatios, 0.25), percentile(rateRatios, 0.75)],
        p50Ms: median(mine.map((s) => s.run.p50Ms)),
        p99Ms: median(mine.map((s) => s.run.p99Ms)),
        cpuUsPerRequest: median(mine.map((s) => s.cpuUsPerRequest)),
        cpuRatio: pairedRatio((s) => s.cpuUsPerRequest),
        roundsRequestsPerSecond: mine.map((s) => Math.round(s.run.requestsPerSecond)),
      };
      summary.push(row);
      say(
        `${program.name.padEnd(42)} ${String(concurrency).padStart(3)} ${fixed(row.requestsPerSecond, 0).padStart(8)}` +
          ` ${fixed(row.ratio, 2).padStart(5)} ${`${fixed(row.ratioQuartiles[0], 2)}-${fixed(row.ratioQuartiles[1], 2)}`.padStart(10)}` +
          ` ${fixed(row.p50Ms, 2).padStart(9)} ${fixed(row.p99Ms, 2).padStart(8)}` +
          ` ${fixed(row.cpuUsPerRequest, 0).padStart(11)} ${fixed(row.cpuRatio, 2).padStart(5)}`,
      );
    }
  }
  say('(rounds: the middle half of the rounds\' ratios. CPU: the program and Wine\'s server together, from /proc/<pid>/stat.)');
  say();
  say(`Press latency, request written to the player's first key-down (${PRESS_INTERVAL_MS} ms between presses):`);
  for (const [name, p] of Object.entries(presses)) {
    say(`  ${name.padEnd(18)} p50 ${fixed(p.keyDownP50Ms, 2)} ms, p99 ${fixed(p.keyDownP99Ms, 2)} ms (${p.heard} of ${p.presses} presses)`);
  }
  reportPressAnswers(pressAnswers, say);
  say();
  say('Judging one request natively (judgeSimpleRequest / judgeFullRequest):');
  for (const entry of judging) {
    say(`  ${path.basename(entry.file).padEnd(28)} ${String(entry.bytes).padStart(4)} bytes: simple ${fixed(entry.simpleNs, 0)} ns, full ${fixed(entry.fullNs, 0)} ns`);
  }
  say();
  say(`Start-up to port accepting (median of the starts); resident memory ${SETTLE_MS} ms after start and after requests; threads then:`);
  for (const program of programs) {
    const memory = page.memory[program.name];
    say(
      `  ${program.name.padEnd(42)} ${fixed(median(page.startUps[program.name]), 0).padStart(5)} ms,` +
        ` ${(memory.atStartKiB / 1024).toFixed(1)} MiB after start, ${(memory.afterKiB / 1024).toFixed(1)} MiB after ${memory.requests} requests,` +
        ` ${memory.threads} thread${memory.threads === 1 ? '' : 's'}`,
    );
  }
  say();
  say('Executables:');
  for (const size of sizes) say(`  ${size.name.padEnd(18)} ${kib(size.builtBytes)} as built, ${kib(size.strippedBytes)} stripped`);
  if (page.retries.length) {
    say();
    say('Rounds taken again (Wine started afresh):');
    for (const retry of page.retries) say(`  ${retry}`);
  }
  if (problems.length) {
    say();
    say('Problems:');
    for (const problem of problems) say(`  ${problem}`);
  }
  const text = lines.join('\n') + '\n';
  const json = {
    machine: machine(),
    quick: QUICK,
    rounds: ROUNDS,
    slices: SLICES,
    sliceS: SLICE_S,
    answerBytes,
    summary,
    samples: page.samples.map(({ run: { lines, ...run }, ...sample }) => ({ ...sample, ...run })),
    startUpsMs: page.startUps,
    memory: page.memory,
    retries: page.retries,
    presses: Object.fromEntries(
      Object.entries(presses).map(([name, { answer: { lines, ...answer }, ...press }]) => [name, { ...press, answer }]),
    ),
    pressAnswers,
    judging,
    sizes,
    problems,
  };
  return { text, json };
}

// ---- the run ---------------------------------------------------------------------

async function main() {
  mkdirSync(OUT, { recursive: true });
  for (const [name, text] of Object.entries(REQUESTS)) writeFileSync(requestFile(name), text, 'latin1');

  if (PRESSES_ONLY) {
    console.log('== answers to presses');
    const player = await startFakePlayer();
    let pressAnswers;
    try {
      pressAnswers = await measurePressAnswers(player);
    } finally {
      await player.stop();
    }
    const { text, json } = report({ pressAnswers });
    writeFileSync(path.join(OUT, 'press-figures.txt'), text);
    writeFileSync(path.join(OUT, 'press-figures.json'), JSON.stringify(json, null, 2) + '\n');
    console.log(`\n${text}`);
    return problems.length === 0;
  }

  console.log('== judging one request natively');
  const judgingLines = await runTool(path.join(BENCH_HOST, 'judging_benchmark'), Object.keys(REQUESTS).map(requestFile));
  judgingLines.slice(0, -1).forEach((line) => console.log(`  ${line}`));
  const judging = JSON.parse(judgingLines.at(-1));

  // The first start in a fresh Wine server also starts Wine's own services:
  // done here, outside the figures, while learning each page's size.
  console.log('== answer sizes');
  const answerBytes = { simple: await pageAnswerBytes('hotkey_relay_lite'), full: await pageAnswerBytes('hotkey_relay') };
  console.log(`  hotkey_relay_lite ${answerBytes.simple} bytes, hotkey_relay ${answerBytes.full} bytes`);

  // Each edition with a reference that answers as many bytes, and the same
  // reference with a visible window, as the editions have: its ratio is the
  // window's own cost under Wine.
  const groups = [
    ['hotkey_relay_lite', answerBytes.simple],
    ['hotkey_relay', answerBytes.full],
  ].map(([edition, bytes]) => {
    const reference = `reference for ${edition}`;
    return [
      { name: reference, kind: 'reference', answerBytes: bytes, port: REFERENCE_PORT },
      { name: `${reference}, windowed`, kind: 'reference', answerBytes: bytes, port: WINDOWED_REFERENCE_PORT, args: ['--with-window'], reference },
      { name: edition, kind: 'edition', edition, answerBytes: bytes, port: CONTROL_PORT, reference },
    ];
  });
  const programs = groups.flat();

  console.log(`== page requests: ${ROUNDS} rounds of ${SLICES} slices of ${SLICE_S} s`);
  const page = await measurePageLoad(groups);

  console.log('== presses');
  const player = await startFakePlayer();
  const presses = {};
  let pressAnswers;
  try {
    presses.hotkey_relay_lite = await measurePresses(player, 'hotkey_relay_lite', 'simplePress', PRESSES.simple);
    presses.hotkey_relay = await measurePresses(player, 'hotkey_relay', 'fullPress', PRESSES.full);
    console.log('== answers to presses');
    pressAnswers = await measurePressAnswers(player);
  } finally {
    await player.stop();
  }

  const { text, json } = report({ programs, page, presses, pressAnswers, judging, sizes: executableSizes(), answerBytes });
  writeFileSync(path.join(OUT, 'figures.txt'), text);
  writeFileSync(path.join(OUT, 'figures.json'), JSON.stringify(json, null, 2) + '\n');
  console.log(`\n${text}`);
  console.log(`Figures written to ${path.join(OUT, 'figures.txt')} and figures.json.`);
  return problems.length === 0;
}

let succeeded = false;
try {
  succeeded = await main();
} finally {
  await stopWine();
}
process.exitCode = succeeded ? 0 : 1;
