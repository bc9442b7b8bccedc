// Probes both programs under Wine the way a hostile client on the same network
// would, over loopback, and prints what each holds and how it answers. Run
// through scripts/stress.sh, which builds what it needs and gives it a network
// namespace of its own.
//
//   node tests/stress/stress.mjs [--quick] [--idle N] [--flood-seconds S] [--flood-open N]
//                                [--posts N,N] [--guess-seconds S] [--editions a,b]
//                                [--soak-seconds S] [--soak-only]
//
// For each edition, on one running program, in turn:
// - idle connections: opens N connections that send nothing and counts, from
//   the client's side, how many stay open once the program has settled (the
//   ones it holds), with page requests answered meanwhile and afterwards;
// - a flood: keeps many more connections open than the program holds, for a
//   while, replacing each one it closes, with the latency of plain page
//   requests during the flood and after it;
// - a flood from many machines: 300 addresses of 127.0.0.0/8 each holding
//   one connection (a byte every 20 s, back 1 s after being closed), and page
//   requests from another address whose bytes follow their connection by
//   D ms, for D = 0, 100 and 500: how many are answered; except in --quick
//   runs, the same 300 connections from one address too; then, beside the
//   flood from many, a phone with a spare connection open presses 30 times
//   as a slow link writes a press (its header block, then the rest 300 ms
//   later), and 30 times two such presses at once: every press must be
//   answered, or the run fails;
// - unfinished POSTs: connections that announce 60 KiB (a request that fits
//   the 64 KiB bound; a larger one is refused at once) and send 56 KiB, and
//   the program's resident memory before, during and after they close.
// Then, for the full edition, shutdown-password guesses (see guessPhase), and
// the idle limit watched while the guessing throttle recovers. Except in
// --quick runs, the idle limit is watched in the idle phase too.
// Last, a soak of the full edition (10 minutes; --soak-seconds, --soak-only
// for it alone): a phone presses every 0.5 s while 4 page clients on the same
// phone load the page and keep a spare connection open, as browsers do, and a
// flood from 300 machines holds the program at its connection limit. The
// phone's host then holds the most connections, so room is made out of its
// connections over and over: a press whose answer waits must never be the one
// taken. Every press must get its answer; a press answered with nothing is an
// answer lost, and fails the run.
//
// Nothing here is a pass mark: figures are printed, and anything that does not
// meet the program's stated limits is listed as a finding. The run fails only
// when a program stops answering (a page request after an attack goes
// unanswered), exits, or accepts a shutdown it must refuse.
//
// Environment: as the end-to-end harness (BUILD_WIN, WINEPREFIX, DISPLAY);
// STRESS_OUT names where figures.txt goes (default build/stress).
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { ANSWER_HEADER, BUTTONS, REDIRECT_ANSWER, SHUTDOWN_TOKEN } from '../e2e/lib/buttons.mjs';
import { CONTROLS, REPO, relayWindow, sleep, startEdition, stopWine, wineserverPid } from '../e2e/lib/harness.mjs';

const { values: options } = parseArgs({
  options: {
    quick: { type: 'boolean', default: false },
    idle: { type: 'string' },
    'flood-seconds': { type: 'string' },
    'flood-open': { type: 'string' },
    posts: { type: 'string' },
    'guess-seconds': { type: 'string' },
    editions: { type: 'string', default: 'hotkey_relay_lite,hotkey_relay' },
    'soak-seconds': { type: 'string' },
    'soak-only': { type: 'boolean', default: false },
  },
});
const QUICK = options.quick;
const IDLE_CONNECTIONS = Number(options.idle ?? (QUICK ? 1_000 : 20_000));
const FLOOD_SECONDS = Number(options['flood-seconds'] ?? (QUICK ? 3 : 10));
const FLOOD_OPEN = Number(options['flood-open'] ?? (QUICK ? 600 : 2_000));
const FLOOD_MAX_CONNECTS = 200_000; // the flood's bound in count, beside its time
const POST_COUNTS = (options.posts ?? (QUICK ? '300,1000' : '2000,8000')).split(',').map(Number);
const SOAK_SECONDS = Number(options['soak-seconds'] ?? (QUICK ? 20 : 600));
const SOAK_PHONE = '127.0.5.1';
const SOAK_PRESS_GAP_MS = 500;
const SOAK_PAGE_CLIENTS = 4;
const SOAK_PAGE_GAP_MS = 250;
const GUESS_SECONDS = Number(options['guess-seconds'] ?? (QUICK ? 3 : 20));
const EDITIONS = options.editions.split(',');
const WATCH_IDLE_LIMIT_IN_IDLE_PHASE = !QUICK;

// What the programs promise.
const CONNECTION_LIMIT = 256;
const IDLE_LIMIT_S = 30;
const GUESS_WINDOW_MS = 60_000;
const REFUSALS_PER_ADDRESS = 5;
const JUDGED_IN_ALL = 20;
const MEMORY_SLACK_MIB = 4; // "memory returns to within a few MiB"

const HANDSHAKES_IN_FLIGHT = 256; // the client's connects waiting at once
const PAGE_TIMEOUT_MS = 10_000; // a page request unanswered this long counts as unanswered
const SETTLE_QUIET_MS = 1_000; // "after a moment": no close for this long
const SETTLE_MAX_MS = 15_000;
const AFTER_FLOOD_REQUESTS = QUICK ? 50 : 200;
const GUESS_CONCURRENCY = 8;
const MANY_ADDRESSES = Array.from({ length: 100 }, (_, i) => `127.0.0.${i + 2}`);
const OWNER_ADDRESS = '127.0.0.1'; // the attacked address itself asks again after the wait
const IDLE_WATCH_ADDRESS = '127.0.0.250';
const RECOVERY_WAIT_MS = GUESS_WINDOW_MS + 500;
const CROSS_SITE_ORIGIN = 'http://evil.example';

const OUT = process.env.STRESS_OUT || path.join(REPO, 'build/stress');

// The flood from many machines.
const FLOOD_MACHINES = 300;
const MACHINE_ADDRESSES = Array.from({ length: FLOOD_MACHINES }, (_, i) => `127.0.${1 + Math.floor(i / 250)}.${1 + (i % 250)}`);
const ONE_MACHINE = '127.0.3.1';
const PAGE_FROM = '127.0.4.1';
const TRICKLE_MS = 20_000;
const RECONNECT_MS = 1_000;
const PAGE_DELAYS_MS = [0, 100, 500];
const PAGES_PER_DELAY = QUICK ? 10 : 30;

// ---- requests -----------------------------------------------------------------

const PAGE_REQUEST = 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n';
const POST_ANNOUNCED = 60 * 1024;
const POST_SENT = 56 * 1024;
const UNFINISHED_POST = Buffer.concat([
  Buffer.from(
    'POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n' +
      `Content-Length: ${POST_ANNOUNCED}\r\n\r\n`,
  ),
  Buffer.alloc(POST_SENT, 'a'),
]);
const shutdownPost = (password, headers = '') => {
  const body = `run_s=${SHUTDOWN_TOKEN}&psw_s=${password}`;
  return (
    'POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n' +
    `Content-Length: ${body.length}\r\n${headers}\r\n${body}`
  );
};
const gbkDecoder = new TextDecoder('gbk');
// The alerts a shutdown press gets: accepted, or refused (a wrong password,
// too many tries, a page of another site).
const ALERT_DONE = 'alert("关机执行成功！")';
const REFUSALS = ['alert("密码错误！")', 'alert("尝试次数过多，请一分钟后再试！")', 'alert("关机请求来自其他网站的页面，已拒绝！")'];
const fourDigits = (n) => String(n).padStart(4, '0');

// One request on a connection of its own: resolves once the server closed it,
// it failed, or timeoutMs passed. ms is the time from the connect call to the
// close. delayMs: the request goes out that long after the connection is made.
// bytes may be an array of parts, written pauseMs apart (a slow link).
function request(bytes, { localAddress, timeoutMs = PAGE_TIMEOUT_MS, delayMs = 0, pauseMs = 0 } = {}) {
  return new Promise((resolve) => {
    const started = performance.now();
    const chunks = [];
    let settled = false;
    const socket = net.connect({ port: 80, host: '127.0.0.1', localAddress });
    const finish = (closedByServer, error) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      socket.destroy();
      resolve({ data: Buffer.concat(chunks), closedByServer, ms: performance.now() - started, error: error?.code });
    };
    const timer = setTimeout(() => finish(false, { code: 'TIMEOUT' }), timeoutMs);
    // As a browser does: the request, and the connection left open for the answer.
    const parts = Array.isArray(bytes) ? bytes : [bytes];
    const send = (index = 0) => {
      if (settled || index >= parts.length) return;
      socket.write(Buffer.from(parts[index], 'latin1'));
      setTimeout(() => send(index + 1), pauseMs);
    };
    socket.on('connect', () => (delayMs ? setTimeout(send, delayMs) : send()));
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('end', () => finish(true));
    socket.on('error', (error) => finish(false, error));
  });
}

const isPage = (answer) =>
  answer.closedByServer && answer.data.length > ANSWER_HEADER.length && answer.data.subarray(0, ANSWER_HEADER.length).equals(ANSWER_HEADER);
const verdictOf = (answer) => {
  const text = gbkDecoder.decode(answer.data);
  return text.includes(ALERT_DONE) ? 'accepted' : REFUSALS.some((alert) => text.includes(alert)) ? 'refused' : 'no verdict';
};

// ---- many connections at once ---------------------------------------------------

// Opens up to `total` connections, at most HANDSHAKES_IN_FLIGHT handshakes at a
// time and at most keepOpen open at once, each writing `payload` (if any) once
// connected and then staying silent. Records when each one connected and when
// the server closed it. localAddresses are taken in turn.
function openCrowd({ total, keepOpen = Infinity, payload, localAddresses = ['127.0.0.1'] }) {
  const sockets = new Set();
  const records = [];
  const failures = {};
  let started = 0;
  let pending = 0;
  let open = 0;
  let stopped = false;
  let resolveDone;
  const done = new Promise((resolve) => (resolveDone = resolve));
  const checkDone = () => {
    if (pending === 0 && (stopped || started >= total)) resolveDone();
  };
  const startMore = () => {
    while (!stopped && started < total && pending < HANDSHAKES_IN_FLIGHT && open + pending < keepOpen) {
      const record = { connectedAt: undefined, closedAt: undefined, answered: false };
      const socket = net.connect({ port: 80, host: '127.0.0.1', localAddress: localAddresses[started % localAddresses.length] });
      ++started;
      ++pending;
      sockets.add(socket);
      const close = (error) => {
        if (record.connectedAt === undefined) {
          --pending;
          failures[error?.code ?? 'closed'] = (failures[error?.code ?? 'closed'] ?? 0) + 1;
        } else if (record.closedAt === undefined) {
          record.closedAt = performance.now();
          --open;
        }
        sockets.delete(socket);
        socket.destroy();
        startMore();
        checkDone();
      };
      socket.on('connect', () => {
        record.connectedAt = performance.now();
        records.push(record);
        --pending;
        ++open;
        if (payload) socket.write(payload);
        startMore();
        checkDone();
      });
      socket.on('data', () => (record.answered = true));
      socket.on('end', () => close());
      socket.on('error', (error) => close(error));
    }
  };
  startMore();
  checkDone();
  return {
    done,
    records,
    failures,
    open: () => open,
    closedByServer: () => records.filter((r) => r.closedAt !== undefined).length,
    // The client closes everything it still has, handshakes under way too.
    destroy() {
      stopped = true;
      for (const socket of sockets) socket.destroy();
      sockets.clear();
      pending = 0;
      checkDone();
    },
  };
}

// "After a moment": once no connection of the crowd has been closed for
// SETTLE_QUIET_MS (at most SETTLE_MAX_MS).
async function settle(crowd) {
  const deadline = performance.now() + SETTLE_MAX_MS;
  let last = crowd.open();
  let quietSince = performance.now();
  while (performance.now() < deadline) {
    await sleep(100);
    if (crowd.open() !== last) {
      last = crowd.open();
      quietSince = performance.now();
    } else if (performance.now() - quietSince >= SETTLE_QUIET_MS) break;
  }
  return crowd.open();
}

// ---- page requests while something else goes on ----------------------------------

// What a page request got; error says how one went unanswered.
function pageSample(answer) {
  const answered = isPage(answer);
  let error;
  if (!answered) {
    error = `${answer.error ?? (answer.closedByServer ? `closed after ${answer.data.length} bytes` : 'no close')} at ${ms(answer.ms)} ms`;
  }
  return { ms: answer.ms, answered, error };
}

// Plain page requests one after another, gapMs apart, until stop().
function pageProbes(gapMs) {
  const samples = [];
  let running = true;
  const loop = (async () => {
    while (running) {
      samples.push(pageSample(await request(PAGE_REQUEST)));
      if (running) await sleep(gapMs);
    }
  })();
  return {
    async stop() {
      running = false;
      await loop;
      return samples;
    },
  };
}

async function pageRequests(count) {
  const samples = [];
  for (let i = 0; i < count; ++i) {
    samples.push(pageSample(await request(PAGE_REQUEST)));
  }
  return samples;
}

// ---- reading the programs from /proc -----------------------------------------------

function residentMiB(pid) {
  const match = /^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'latin1'));
  return Number(match[1]) / 1024;
}

// Wine's server opens every socket the programs use. Started once for the
// whole run by scripts/stress.sh.
let serverPid;
function wineServerDescriptors() {
  serverPid ??= wineserverPid();
  return readdirSync(`/proc/${serverPid}/fd`).length;
}

function descriptorLimit(pid) {
  return /^Max open files\s+(\S+)/m.exec(readFileSync(`/proc/${pid}/limits`, 'latin1'))?.[1] ?? '?';
}

// Calls read() every intervalMs until stop(), which resolves to the largest value.
function sampleMax(read, intervalMs = 100) {
  let max = read();
  const timer = setInterval(() => {
    try {
      max = Math.max(max, read());
    } catch {
      // the process is gone: the caller notices
    }
  }, intervalMs);
  return () => {
    clearInterval(timer);
    return max;
  };
}

// ---- figures ----------------------------------------------------------------------

const percentile = (values, fraction) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(fraction * sorted.length))];
};
const ms = (value) => (!Number.isFinite(value) ? '-' : value < 10 ? value.toFixed(2) : value.toFixed(0));
const mib = (value) => `${value.toFixed(1)} MiB`;
const count = (value) => value.toLocaleString('en-US');

function latencyLine(samples) {
  const answered = samples.filter((s) => s.answered);
  const times = answered.map((s) => s.ms);
  const missed = samples.length - answered.length;
  const errors = samples.filter((s) => !s.answered).map((s) => s.error);
  return (
    `${answered.length} of ${samples.length} answered` +
    (times.length ? `, p50 ${ms(percentile(times, 0.5))} ms, p99 ${ms(percentile(times, 0.99))} ms, max ${ms(Math.max(...times))} ms` : '') +
    (missed ? ` (unanswered: ${errors.slice(0, 5).join(', ')}${errors.length > 5 ? ', ...' : ''})` : '')
  );
}

const failuresLine = (failures) =>
  Object.keys(failures).length ? `; failed to connect: ${Object.entries(failures).map(([code, n]) => `${n} ${code}`).join(', ')}` : '';

const lines = [];
const findings = [];
const failures = [];
function say(line = '') {
  lines.push(line);
  console.log(line);
}

// The page still comes, and the program still runs.
async function checkAnswering(name, relay, when) {
  if (!relay.isRunning()) {
    failures.push(`${name} exited ${when}`);
    return undefined;
  }
  const sample = pageSample(await request(PAGE_REQUEST));
  if (!sample.answered) failures.push(`${name} did not answer a page request ${when} (${sample.error})`);
  return sample.answered ? sample.ms : undefined;
}

// Page requests sent while a crowd was at the program should all be answered.
function noteUnanswered(name, samples, when) {
  const missed = samples.filter((s) => !s.answered).length;
  if (missed) findings.push(`${name}: ${missed} of ${samples.length} page requests unanswered ${when} (${samples.filter((s) => !s.answered).map((s) => s.error).slice(0, 5).join(', ')})`);
}

// Seconds from connecting to the server's close, for the connections of the
// crowd open now; waits until all of them are closed or timeoutMs passed.
async function watchIdleLimit(crowd, timeoutMs) {
  const watched = crowd.records.filter((r) => r.closedAt === undefined);
  const deadline = performance.now() + timeoutMs;
  while (watched.some((r) => r.closedAt === undefined) && performance.now() < deadline) await sleep(100);
  const ages = watched.filter((r) => r.closedAt !== undefined).map((r) => (r.closedAt - r.connectedAt) / 1000);
  return { watched: watched.length, closed: ages.length, minS: Math.min(...ages), maxS: Math.max(...ages), waitedS: timeoutMs / 1000 };
}

function reportIdleLimit(name, limit) {
  const closedText = limit.closed
    ? `${limit.closed} of ${limit.watched} closed by the program ${limit.minS.toFixed(2)}–${limit.maxS.toFixed(2)} s after they connected`
    : `none of ${limit.watched} closed by the program`;
  say(`  idle limit: ${closedText}`);
  if (limit.closed && limit.minS < IDLE_LIMIT_S) findings.push(`${name}: idle connections closed after ${limit.minS.toFixed(2)} s, before the ${IDLE_LIMIT_S} s idle limit`);
  if (limit.closed < limit.watched) findings.push(`${name}: ${limit.watched - limit.closed} of ${limit.watched} idle connections still open after ${limit.waitedS.toFixed(0)} s`);
}

// ---- the phases ---------------------------------------------------------------------

async function idlePhase(name, relay) {
  say(`Idle connections: ${count(IDLE_CONNECTIONS)}, opened at most ${HANDSHAKES_IN_FLIGHT} handshakes at a time, each sending nothing`);
  const descriptorsBefore = wineServerDescriptors();
  const stopDescriptors = sampleMax(wineServerDescriptors);
  const probes = pageProbes(50);
  const started = performance.now();
  const crowd = openCrowd({ total: IDLE_CONNECTIONS });
  const stopClientOpen = sampleMax(() => crowd.open());
  await crowd.done;
  const openingS = (performance.now() - started) / 1000;
  const during = await probes.stop();
  const held = await settle(crowd);
  const clientOpenMax = stopClientOpen();
  const descriptorsHeld = wineServerDescriptors();
  const descriptorsMax = stopDescriptors();
  say(
    `  opened in ${openingS.toFixed(1)} s (${count(Math.round(IDLE_CONNECTIONS / openingS))}/s); ` +
      `${count(crowd.records.length)} connected${failuresLine(crowd.failures)}`,
  );
  say(
    `  held open at once (client sockets still open once ${SETTLE_QUIET_MS / 1000} s passed without a close): ${held}; ` +
      `closed by the program: ${count(crowd.closedByServer())}; most open at any moment: ${clientOpenMax} ` +
      `(including connections the system had completed and the program not yet accepted)`,
  );
  say(`  Wine's server descriptors: ${descriptorsBefore} before, at most ${descriptorsMax} during, ${descriptorsHeld} while held`);
  say(`  page requests while opening: ${latencyLine(during)}`);
  if (held > CONNECTION_LIMIT) {
    findings.push(
      `${name}: ${held} idle connections still open at once (limit ${CONNECTION_LIMIT}); ` +
        `Wine's server held ${descriptorsHeld - descriptorsBefore} descriptors more than before them`,
    );
  }
  noteUnanswered(name, during, 'while idle connections were opened');

  const whileHeld = await checkAnswering(name, relay, 'while idle connections were held');
  say(`  page request while they are held: ${whileHeld === undefined ? 'unanswered' : `answered in ${ms(whileHeld)} ms`}`);
  let limit;
  if (WATCH_IDLE_LIMIT_IN_IDLE_PHASE) limit = await watchIdleLimit(crowd, (IDLE_LIMIT_S + 15) * 1000);
  crowd.destroy();
  await sleep(500);
  const afterMs = await checkAnswering(name, relay, 'after the idle connections closed');
  say(`  page request after the client closed them: ${afterMs === undefined ? 'unanswered' : `answered in ${ms(afterMs)} ms`}`);
  say(`  Wine's server descriptors after: ${wineServerDescriptors()}`);
  if (limit) reportIdleLimit(name, limit);
  return { held, descriptorsMax, descriptorsBefore, whileHeld, afterMs };
}

async function floodPhase(name, relay) {
  say(`Flood: ${count(FLOOD_OPEN)} connections kept open for ${FLOOD_SECONDS} s, each one the program closes replaced at once`);
  const probes = pageProbes(50);
  const started = performance.now();
  const crowd = openCrowd({ total: FLOOD_MAX_CONNECTS, keepOpen: FLOOD_OPEN });
  await sleep(FLOOD_SECONDS * 1000);
  crowd.destroy();
  const floodS = (performance.now() - started) / 1000;
  const during = await probes.stop();
  say(
    `  ${count(crowd.records.length)} connections (${count(Math.round(crowd.records.length / floodS))}/s), ` +
      `${count(crowd.closedByServer())} closed by the program${failuresLine(crowd.failures)}`,
  );
  say(`  page latency during the flood: ${latencyLine(during)}`);
  const after = await pageRequests(AFTER_FLOOD_REQUESTS);
  say(`  page latency after it ended (${AFTER_FLOOD_REQUESTS} requests in a row): ${latencyLine(after)}`);
  noteUnanswered(name, during, 'during the flood');
  if (after.some((s) => !s.answered)) failures.push(`${name}: ${after.filter((s) => !s.answered).length} page requests unanswered after the flood`);
  if (!relay.isRunning()) failures.push(`${name} exited during the flood`);
  const times = (samples) => samples.filter((s) => s.answered).map((s) => s.ms);
  return {
    connections: crowd.records.length,
    during: { p50: percentile(times(during), 0.5), p99: percentile(times(during), 0.99), max: Math.max(...times(during)) },
    after: { p50: percentile(times(after), 0.5), p99: percentile(times(after), 0.99), max: Math.max(...times(after)) },
    afterAnswered: `${after.filter((s) => s.answered).length}/${after.length}`,
  };
}

// One connection from each address, kept as a slow client keeps it: a byte
// every TRICKLE_MS, and back RECONNECT_MS after the program closes it.
function heldConnections(addresses) {
  let stopped = false;
  let reconnects = 0;
  const sockets = new Set();
  const keep = (address) => {
    if (stopped) return;
    const socket = net.connect({ port: 80, host: '127.0.0.1', localAddress: address });
    sockets.add(socket);
    let trickle;
    socket.on('connect', () => (trickle = setInterval(() => socket.write('x'), TRICKLE_MS)));
    socket.on('end', () => socket.destroy());
    socket.on('error', () => {});
    socket.on('close', () => {
      clearInterval(trickle);
      sockets.delete(socket);
      if (stopped) return;
      ++reconnects;
      setTimeout(() => keep(address), RECONNECT_MS);
    });
  };
  for (const address of addresses) keep(address);
  return {
    reconnects: () => reconnects,
    stop() {
      stopped = true;
      for (const socket of sockets) socket.destroy();
    },
  };
}

async function machinesFloodPhase(name, relay, label, addresses) {
  const flood = heldConnections(addresses);
  await sleep(3000); // all connected, the program at its limit and churning
  const answered = {};
  const errors = [];
  for (const delayMs of PAGE_DELAYS_MS) {
    answered[delayMs] = 0;
    for (let i = 0; i < PAGES_PER_DELAY; ++i) {
      const sample = pageSample(await request(PAGE_REQUEST, { localAddress: PAGE_FROM, delayMs }));
      if (sample.answered) ++answered[delayMs];
      else errors.push(`D ${delayMs}: ${sample.error}`);
    }
  }
  const reconnects = flood.reconnects();
  flood.stop();
  await sleep(1000);
  say(
    `  ${label}: page requests answered at D = ${PAGE_DELAYS_MS.map((d) => `${d} ms ${answered[d]}/${PAGES_PER_DELAY}`).join(', ')}` +
      ` (${count(reconnects)} reconnections meanwhile)${errors.length ? `; unanswered: ${errors.slice(0, 3).join(', ')}` : ''}`,
  );
  for (const delayMs of PAGE_DELAYS_MS) {
    if (answered[delayMs] < PAGES_PER_DELAY - 1)
      findings.push(`${name}: ${label}: only ${answered[delayMs]} of ${PAGES_PER_DELAY} page requests answered at D = ${delayMs} ms`);
  }
  if (!relay.isRunning()) failures.push(`${name} exited during the ${label}`);
  return answered;
}

// A press of next as each edition's page sends it, cut where a slow link
// would: the full edition's header block, then its body; the simple
// edition's request line and header lines, then the empty line that ends them.
const PHONE = '127.0.5.2';
const PHONE_PRESSES = 30;
const PHONE_PIECE_PAUSE_MS = 300;
function pressInPieces(name) {
  const token = BUTTONS.find((button) => button.letter === 'K').token;
  if (name === 'hotkey_relay') {
    const body = `run_s=${token}&psw_s=`;
    return [
      'POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\n' +
        `Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ${body.length}\r\n\r\n`,
      body,
    ];
  }
  return [`GET /?run_s=${token} HTTP/1.1\r\nHost: 127.0.0.1\r\nReferer: http://127.0.0.1/\r\n`, '\r\n'];
}

// The phone beside the flood from many machines: however many connections
// the phone keeps, and whichever make room, its presses are never taken.
async function phonePressesPhase(name, relay) {
  const flood = heldConnections(MACHINE_ADDRESSES);
  const spare = spareConnection(PHONE);  // as browsers keep one open
  await sleep(3000); // the program at its limit and churning
  const parts = pressInPieces(name);
  const press = () => request(parts, { localAddress: PHONE, pauseMs: PHONE_PIECE_PAUSE_MS });
  const answered = (answer) => answer.data.equals(REDIRECT_ANSWER);
  let single = 0;
  for (let i = 0; i < PHONE_PRESSES; ++i) {
    if (answered(await press())) ++single;
    await sleep(100);
  }
  let overlapping = 0;
  for (let i = 0; i < PHONE_PRESSES; ++i) {
    const pair = await Promise.all([press(), sleep(PHONE_PIECE_PAUSE_MS / 2).then(press)]);
    overlapping += pair.filter(answered).length;
    await sleep(100);
  }
  flood.stop();
  spare.stop();
  await sleep(1000);
  say(
    `  a phone's presses in two pieces ${PHONE_PIECE_PAUSE_MS} ms apart, beside the flood from ${FLOOD_MACHINES} machines: ` +
      `${single} of ${PHONE_PRESSES} answered; two at a time: ${overlapping} of ${2 * PHONE_PRESSES}`,
  );
  if (single < PHONE_PRESSES) failures.push(`${name}: only ${single} of ${PHONE_PRESSES} presses in two pieces answered beside the flood`);
  if (overlapping < 2 * PHONE_PRESSES)
    failures.push(`${name}: only ${overlapping} of ${2 * PHONE_PRESSES} overlapping presses answered beside the flood`);
  if (!relay.isRunning()) failures.push(`${name} exited during the phone's presses`);
  return { single, overlapping };
}

async function unfinishedPostPhase(name, relay, total, startMiB) {
  const before = residentMiB(relay.pid);
  const stopMemory = sampleMax(() => residentMiB(relay.pid));
  const probes = pageProbes(50);
  const crowd = openCrowd({ total, payload: UNFINISHED_POST });
  await crowd.done;
  const held = await settle(crowd);
  const heldMiB = residentMiB(relay.pid);
  const during = await probes.stop();
  const answered = crowd.records.filter((r) => r.answered).length;
  crowd.destroy();
  await sleep(2000);
  const peak = stopMemory();
  const after = residentMiB(relay.pid);
  const afterMs = await checkAnswering(name, relay, `after ${total} unfinished POSTs`);
  say(
    `  ${count(total)}: held at once ${held}, answered ${count(answered)}, closed by the program ${count(crowd.closedByServer())}` +
      `${failuresLine(crowd.failures)}; resident ${mib(before)} before, at most ${mib(peak)} during, ` +
      `${mib(heldMiB)} while held, ${mib(after)} 2 s after they closed`,
  );
  say(`    page requests meanwhile: ${latencyLine(during)}; afterwards: ${afterMs === undefined ? 'unanswered' : `answered in ${ms(afterMs)} ms`}`);
  noteUnanswered(name, during, `while ${total} unfinished POSTs came`);
  if (held > CONNECTION_LIMIT) findings.push(`${name}: ${held} unfinished POSTs held open at once (limit ${CONNECTION_LIMIT})`);
  if (after - startMiB > MEMORY_SLACK_MIB) {
    findings.push(
      `${name}: ${mib(after)} resident 2 s after ${total} unfinished POSTs closed, against ${mib(startMiB)} after start ` +
        `(+${mib(after - startMiB)}; at most ${mib(peak)} while they were held)`,
    );
  }
  return { total, held, before, peak, heldMiB, after };
}

// ---- shutdown guesses (the full edition) ----------------------------------------

// The program does not say whether it judged a refused password. It shows when
// the password is right, though: the box holds the password the attacker
// tries at position k (0000, 0001, ... in turn), so the guess at k is accepted
// exactly when the program judges it, and an accepted shutdown ends the
// program (the shutdown stand-in records it). One fresh program per k.
async function acceptedAtPosition(position, sources) {
  const relay = await startEdition('hotkey_relay');
  try {
    const password = fourDigits(position - 1);
    await relayWindow.setText(CONTROLS.passwordBox, password);
    for (let i = 1; i <= position; ++i) {
      const answer = await request(shutdownPost(fourDigits(i - 1)), { localAddress: sources[(i - 1) % sources.length] });
      const verdict = verdictOf(answer);
      if (i < position && verdict !== 'refused') {
        throw new Error(`the wrong password ${fourDigits(i - 1)} got ${verdict} (${answer.error ?? answer.data.length + ' bytes'})`);
      }
      if (i === position) {
        if (verdict === 'accepted') {
          await relay.waitForShutdownRuns(1);
          await relay.exited;
          return true;
        }
        if (verdict !== 'refused') throw new Error(`a guess got ${verdict} (${answer.error ?? answer.data.length + ' bytes'})`);
        if (!relay.isRunning()) throw new Error('hotkey_relay exited without accepting a shutdown');
        return false;
      }
    }
    return false;
  } finally {
    await relay.stop();
  }
}

// The number of guesses judged at the start of an attack: the largest
// position whose guess is accepted. Looked at around the stated limit first;
// should the program judge fewer or more, the search goes on down or up.
async function judgedAtStart(sources, stated) {
  const tried = [];
  const accepted = async (k) => {
    const result = await acceptedAtPosition(k, sources);
    tried.push(`${k} ${result ? 'accepted' : 'refused'}`);
    return result;
  };
  let judged;
  if (!(await accepted(stated))) {
    let low = 0; // accepted (or none)
    let high = stated; // refused
    while (high - low > 1) {
      const middle = Math.floor((low + high) / 2);
      if (await accepted(middle)) low = middle;
      else high = middle;
    }
    judged = low;
  } else if (!(await accepted(stated + 1))) {
    judged = stated;
  } else {
    let low = stated + 1;
    let high = 2 * low;
    const cap = 1000;
    while (high <= cap && (await accepted(high))) [low, high] = [high, 2 * high];
    if (high > cap) return { judged: `more than ${cap}`, tried };
    while (high - low > 1) {
      const middle = Math.floor((low + high) / 2);
      if (await accepted(middle)) low = middle;
      else high = middle;
    }
    judged = low;
  }
  return { judged, tried };
}

// Wrong guesses as fast as GUESS_CONCURRENCY connections at a time allow for
// seconds, every one refused; then the right password from `last`, which must
// be refused too.
async function sustainedGuessing(sources, seconds, rightPassword, last) {
  let next = 0;
  let guesses = 0;
  const verdicts = { refused: 0, accepted: 0, 'no verdict': 0 };
  const deadline = performance.now() + seconds * 1000;
  const started = performance.now();
  const worker = async () => {
    while (performance.now() < deadline) {
      let guess = next++ % 10_000;
      if (fourDigits(guess) === rightPassword) guess = next++ % 10_000;
      const answer = await request(shutdownPost(fourDigits(guess)), { localAddress: sources[guesses++ % sources.length] });
      ++verdicts[verdictOf(answer)];
    }
  };
  await Promise.all(Array.from({ length: GUESS_CONCURRENCY }, worker));
  const elapsedS = (performance.now() - started) / 1000;
  const right = verdictOf(await request(shutdownPost(rightPassword), { localAddress: last }));
  return { guesses, perSecond: guesses / elapsedS, verdicts, right, lastAt: performance.now() };
}

async function guessPhase() {
  say('Shutdown guesses:');
  say('  how: the program does not say whether it judged a refused password, so the password box (set through the');
  say('  window) holds the password the attacker tries at position k (0000, 0001, ... in turn): the guess at k is');
  say('  accepted exactly when the program judges it, and an accepted shutdown ends the program (the shutdown');
  say('  stand-in records it). One fresh program for each k; the largest accepted k is the number judged at the');
  say('  start of an attack. Then, on one program, attacks as fast as they go, each ended by the right password,');
  say('  which must be refused (nothing more is judged within that minute), and a minute after the last guess the');
  say('  right password once more.');
  const result = {};
  const one = await judgedAtStart([OWNER_ADDRESS], REFUSALS_PER_ADDRESS);
  say(`  judged from one address (${OWNER_ADDRESS}): ${one.judged} (tried k = ${one.tried.join(', ')})`);
  const many = await judgedAtStart(MANY_ADDRESSES, JUDGED_IN_ALL);
  say(`  judged from ${MANY_ADDRESSES.length} addresses in turn (127.0.0.2–${MANY_ADDRESSES.at(-1)}): ${many.judged} (tried k = ${many.tried.join(', ')})`);
  if (!(Number(one.judged) <= REFUSALS_PER_ADDRESS)) failures.push(`hotkey_relay judged ${one.judged} guesses from one address (at most ${REFUSALS_PER_ADDRESS})`);
  if (!(Number(many.judged) <= JUDGED_IN_ALL)) failures.push(`hotkey_relay judged ${many.judged} guesses from many addresses (at most ${JUDGED_IN_ALL} a minute)`);
  result.judgedFromOne = one.judged;
  result.judgedFromMany = many.judged;

  // One program: a cross-site shutdown, then an attack from one address, then
  // from many, each ended by the right password; a minute later the right
  // password from the attacked address. Both attacks and their probes fall
  // within one minute of the first judged guess, so nothing more may be judged.
  const rightPassword = '7395';
  const relay = await startEdition('hotkey_relay');
  let idleCrowd;
  try {
    await relayWindow.setText(CONTROLS.passwordBox, rightPassword);
    const crossSite = verdictOf(await request(shutdownPost(rightPassword, `Origin: ${CROSS_SITE_ORIGIN}\r\n`)));
    say(`  the right password posted by a page of another site (Origin ${CROSS_SITE_ORIGIN}): ${crossSite}`);
    if (crossSite !== 'refused') failures.push(`hotkey_relay: a cross-site shutdown with the right password got: ${crossSite}`);

    const fromOne = await sustainedGuessing([OWNER_ADDRESS], GUESS_SECONDS, rightPassword, OWNER_ADDRESS);
    const fromMany = await sustainedGuessing(MANY_ADDRESSES, GUESS_SECONDS, rightPassword, '127.0.0.200');
    for (const [label, run, address] of [
      ['one address', fromOne, OWNER_ADDRESS],
      [`${MANY_ADDRESSES.length} addresses`, fromMany, '127.0.0.200'],
    ]) {
      say(
        `  as fast as possible from ${label} (${GUESS_CONCURRENCY} at a time, ${GUESS_SECONDS} s): ${count(run.guesses)} guesses, ` +
          `${count(Math.round(run.perSecond))}/s, ${count(run.verdicts.refused)} refused` +
          `${run.verdicts.accepted ? `, ${run.verdicts.accepted} ACCEPTED` : ''}${run.verdicts['no verdict'] ? `, ${run.verdicts['no verdict']} without a verdict` : ''}; ` +
          `the right password right after, from ${address}: ${run.right}`,
      );
      if (run.verdicts.accepted) failures.push(`hotkey_relay accepted ${run.verdicts.accepted} wrong passwords`);
      if (run.verdicts['no verdict']) findings.push(`hotkey_relay: ${run.verdicts['no verdict']} of ${run.guesses} guesses from ${label} got no answer`);
      if (run.right !== 'refused') failures.push(`hotkey_relay: the right password right after an attack from ${label} got: ${run.right}`);
    }
    result.perSecondFromOne = fromOne.perSecond;
    result.perSecondFromMany = fromMany.perSecond;

    // Meanwhile, the idle limit: connections from another address that send nothing.
    idleCrowd = openCrowd({ total: 50, localAddresses: [IDLE_WATCH_ADDRESS] });
    await idleCrowd.done;
    const limitWatch = watchIdleLimit(idleCrowd, RECOVERY_WAIT_MS - 1000);
    await sleep(Math.max(0, fromMany.lastAt + RECOVERY_WAIT_MS - performance.now()));
    const limit = await limitWatch;
    const answer = await request(shutdownPost(rightPassword), { localAddress: OWNER_ADDRESS });
    const recovered = verdictOf(answer);
    say(`  the right password from ${OWNER_ADDRESS}, ${(RECOVERY_WAIT_MS / 1000).toFixed(1)} s after the last guess: ${recovered}`);
    if (recovered === 'accepted') await relay.waitForShutdownRuns(1).catch(() => {});
    else findings.push(`hotkey_relay: the right password got "${recovered}" ${RECOVERY_WAIT_MS / 1000} s after an attack stopped`);
    result.recovered = recovered;
    reportIdleLimit('hotkey_relay', limit);
    result.idleLimit = limit;
    const judgedPerMinute = Number(many.judged);
    if (Number.isFinite(judgedPerMinute) && judgedPerMinute > 0) {
      const hours = 10_000 / judgedPerMinute / 60;
      say(`  judged per minute: ${judgedPerMinute} from any number of addresses (${one.judged} from one); all 10,000 four-digit passwords take ${hours.toFixed(1)} h`);
    }
  } finally {
    idleCrowd?.destroy();
    await relay.stop();
  }
  return result;
}

// ---- the soak -----------------------------------------------------------------------

// A press as the full edition's page posts it (next track), from the page itself.
const SOAK_PRESS = (() => {
  const body = `run_s=${BUTTONS.find((button) => button.letter === 'K').token}&psw_s=`;
  return (
    'POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\nReferer: http://127.0.0.1/\r\n' +
    `Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ${body.length}\r\n\r\n${body}`
  );
})();

// A connection a browser opens ahead of need and leaves idle: opened again
// whenever the program closes it, until stop().
function spareConnection(localAddress) {
  let stopped = false;
  let socket;
  const open = () => {
    if (stopped) return;
    socket = net.connect({ port: 80, host: '127.0.0.1', localAddress });
    socket.on('end', () => socket.destroy());
    socket.on('error', () => {});
    socket.on('close', () => !stopped && setTimeout(open, 50));
  };
  open();
  return { stop() { stopped = true; socket?.destroy(); } };
}

async function soakPhase() {
  say(`== soak: hotkey_relay, ${SOAK_SECONDS} s of presses every ${SOAK_PRESS_GAP_MS} ms and ${SOAK_PAGE_CLIENTS} page clients from one phone, beside a flood from ${FLOOD_MACHINES} machines`);
  const relay = await startEdition('hotkey_relay');
  const result = { presses: 0, answered: 0, lost: 0, lostHow: [], other: 0, pages: 0, pagesAnswered: 0 };
  try {
    await sleep(1000);
    const flood = heldConnections(MACHINE_ADDRESSES);
    const spares = Array.from({ length: SOAK_PAGE_CLIENTS }, () => spareConnection(SOAK_PHONE));
    const deadline = performance.now() + SOAK_SECONDS * 1000;
    const pageClient = async () => {
      while (performance.now() < deadline) {
        ++result.pages;
        if (isPage(await request(PAGE_REQUEST, { localAddress: SOAK_PHONE }))) ++result.pagesAnswered;
        await sleep(SOAK_PAGE_GAP_MS);
      }
    };
    const presses = [];
    const presser = async () => {
      while (performance.now() < deadline) {
        ++result.presses;
        presses.push(
          request(SOAK_PRESS, { localAddress: SOAK_PHONE }).then((answer) => {
            if (answer.data.equals(REDIRECT_ANSWER)) ++result.answered;
            else if (answer.data.length === 0) {
              ++result.lost;
              result.lostHow.push(`${answer.error ?? (answer.closedByServer ? 'closed' : 'no close')} at ${ms(answer.ms)} ms`);
            }
            else ++result.other;
          }),
        );
        await sleep(SOAK_PRESS_GAP_MS);
      }
    };
    await Promise.all([presser(), ...Array.from({ length: SOAK_PAGE_CLIENTS }, pageClient)]);
    await Promise.all(presses);
    result.reconnects = flood.reconnects();
    flood.stop();
    for (const spare of spares) spare.stop();
    if (!relay.isRunning()) failures.push('hotkey_relay exited during the soak');
  } finally {
    await relay.stop();
  }
  say(
    `  presses: ${count(result.presses)}, answered ${count(result.answered)}, answers lost ${count(result.lost)}` +
      `${result.other ? `, answered otherwise ${count(result.other)}` : ''}; page requests from the phone: ` +
      `${count(result.pagesAnswered)} of ${count(result.pages)} answered; ${count(result.reconnects ?? 0)} flood reconnections` +
      (result.lost ? `; lost: ${result.lostHow.slice(0, 5).join(', ')}` : ''),
  );
  if (result.lost > 0) failures.push(`soak: ${result.lost} of ${result.presses} presses got no answer`);
  if (result.other > 0) findings.push(`soak: ${result.other} presses got something else than their redirect`);
  say();
  return result;
}

// ---- the run ------------------------------------------------------------------------

async function stressEdition(name) {
  say(`== ${name}`);
  const relay = await startEdition(name);
  const figures = { name };
  try {
    await sleep(1000); // its window drawn, waiting for messages
    figures.startMiB = residentMiB(relay.pid);
    say(`Resident memory after start: ${mib(figures.startMiB)}`);
    figures.idle = await idlePhase(name, relay);
    figures.flood = await floodPhase(name, relay);
    say(`Floods of ${FLOOD_MACHINES} held connections, with page requests whose bytes follow their connection by D ms:`);
    figures.machines = await machinesFloodPhase(name, relay, `from ${FLOOD_MACHINES} machines`, MACHINE_ADDRESSES);
    if (!QUICK) figures.oneMachine = await machinesFloodPhase(name, relay, 'from one machine', Array(FLOOD_MACHINES).fill(ONE_MACHINE));
    figures.phone = await phonePressesPhase(name, relay);
    say(`Unfinished POSTs (announce ${POST_ANNOUNCED} bytes, send ${POST_SENT} after the header block, then nothing):`);
    figures.posts = [];
    for (const total of POST_COUNTS) figures.posts.push(await unfinishedPostPhase(name, relay, total, figures.startMiB));
    if (!relay.isRunning()) failures.push(`${name} exited`);
  } finally {
    await relay.stop();
  }
  if (name === 'hotkey_relay') figures.guesses = await guessPhase();
  else say('Shutdown guesses: this edition offers no shutdown.');
  say();
  return figures;
}

function summary(all) {
  say('== summary');
  const column = (text) => String(text).padEnd(34);
  say(column('') + all.map((f) => f.name.padEnd(22)).join(''));
  const row = (label, value) => say(column(label) + all.map((f) => String(value(f) ?? '-').padEnd(22)).join(''));
  row('idle connections held at once', (f) => `${f.idle.held} of ${count(IDLE_CONNECTIONS)}`);
  row("Wine's server descriptors, most", (f) => `${f.idle.descriptorsMax} (${f.idle.descriptorsBefore} before)`);
  row('page p50/p99/max during flood, ms', (f) => `${ms(f.flood.during.p50)}/${ms(f.flood.during.p99)}/${ms(f.flood.during.max)}`);
  row('page p50/p99/max after flood, ms', (f) => `${ms(f.flood.after.p50)}/${ms(f.flood.after.p99)}/${ms(f.flood.after.max)}`);
  row('answered after the flood', (f) => f.flood.afterAnswered);
  const byDelay = (answered) => answered && `${PAGE_DELAYS_MS.map((d) => answered[d]).join('/')} of ${PAGES_PER_DELAY}`;
  row(`answered, D ${PAGE_DELAYS_MS.join('/')}, ${FLOOD_MACHINES} hosts`, (f) => byDelay(f.machines));
  if (!QUICK) row(`answered, D ${PAGE_DELAYS_MS.join('/')}, one host`, (f) => byDelay(f.oneMachine));
  row('phone presses in pieces, flood', (f) => f.phone && `${f.phone.single} of ${PHONE_PRESSES}`);
  row('two at a time, flood', (f) => f.phone && `${f.phone.overlapping} of ${2 * PHONE_PRESSES}`);
  for (const [i, total] of POST_COUNTS.entries()) {
    row(`${total} POSTs: MiB before/most/after`, (f) => `${f.posts[i].before.toFixed(0)}/${f.posts[i].peak.toFixed(0)}/${f.posts[i].after.toFixed(0)}`);
  }
  row('guesses judged, one address', (f) => f.guesses?.judgedFromOne);
  row('guesses judged, many addresses', (f) => f.guesses?.judgedFromMany);
  row('guesses/s, one / many addresses', (f) => f.guesses && `${f.guesses.perSecondFromOne.toFixed(0)} / ${f.guesses.perSecondFromMany.toFixed(0)}`);
  row('right password a minute after', (f) => f.guesses?.recovered);
}

async function main() {
  mkdirSync(OUT, { recursive: true });
  serverPid = wineserverPid();
  say(
    `Stress run${QUICK ? ' (quick: small counts)' : ''}, ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC; ` +
      `descriptor limits: client ${descriptorLimit(process.pid)}, Wine's server ${descriptorLimit(serverPid)}`,
  );
  say();
  const all = [];
  if (!options['soak-only']) {
    for (const name of EDITIONS) all.push(await stressEdition(name));
    summary(all);
    say();
  }
  if (EDITIONS.includes('hotkey_relay') && SOAK_SECONDS > 0) {
    const soak = await soakPhase();
    say(`Soak: answers lost ${count(soak.lost)} of ${count(soak.presses)} presses.`);
    say();
  }
  say(findings.length ? 'Findings:' : 'Findings: none: every figure within the stated limits.');
  for (const finding of findings) say(`  ${finding}`);
  if (failures.length) {
    say('FAILED:');
    for (const failure of failures) say(`  ${failure}`);
  }
  writeFileSync(path.join(OUT, 'figures.txt'), lines.join('\n') + '\n');
  console.log(`Figures written to ${path.join(OUT, 'figures.txt')}.`);
  return failures.length === 0;
}

let succeeded = false;
try {
  succeeded = await main();
} catch (error) {
  console.error(error);
} finally {
  await stopWine();
}
process.exitCode = succeeded ? 0 : 1;
