// The processor time the page takes at a still screen, beside the window's in
// the same run: the start-up prompt (no input at all) and the title after the
// mouse was chosen, each for MEASURE_SECONDS of real time, in Debian's headless
// Chromium (all its processes) and in the native program under a private
// Xvfb (the program alone), both pinned to core CPU. Prints % of one core,
// and for the page the timers and animation frames it asked for a second.
//
// usage: node bench-idle.mjs NATIVE_ROTORFLUG LEVEL_DIR LABEL=PAGE_DIR...
// (CPU: default the last core; MEASURE_SECONDS: default 10; ROUNDS: default 2, the
// pages and the window taking turns within each round)
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {chromium} from 'playwright-core';

import {servePage} from './page-server.mjs';

const args = process.argv.slice(2);
if (args.length < 3 || !args.slice(2).every((a) => a.includes('='))) {
  console.error('usage: node bench-idle.mjs NATIVE_ROTORFLUG LEVEL_DIR LABEL=PAGE_DIR...');
  process.exit(2);
}
const nativeProgram = path.resolve(args[0]);
const levelDir = path.resolve(args[1]);
const pages = args.slice(2).map((a) => {
  const at = a.indexOf('=');
  return {label: a.slice(0, at), dir: path.resolve(a.slice(at + 1))};
});
const cpu = process.env.CPU || String(os.cpus().length - 1);
const seconds = Number(process.env.MEASURE_SECONDS || 10);
const rounds = Number(process.env.ROUNDS || 2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'rotorflug-bench-idle-'));
const ticksPerSecond = Number(spawnSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}).stdout) || 100;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The mouse chosen at the prompt, the handling with another click: the title
// fades in and waits, still, from about 2 s of virtual time on. Each screen is
// measured from 8 s on, when the browser has done compiling the program.
const titleScript = '100 click\n500 click\n';
const screens = [
  {name: 'start-up prompt', trace: 'startup', script: null, settle: 8000},
  {name: 'title', trace: 'title', script: titleScript, settle: 8000},
];

// ------------------------------------------------------------ processor time

function statOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    // From field 3 (state) on: 4 is the parent, 14 and 15 user and system time.
    return {ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12])};
  } catch {
    return null; // gone meanwhile
  }
}

// Processor ticks of `root` and all its descendants, by process.
function treeTicks(root) {
  const parents = new Map();
  const ticks = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const s = statOf(name);
    if (!s) continue;
    parents.set(Number(name), s.ppid);
    ticks.set(Number(name), s.ticks);
  }
  const inTree = (pid) => {
    for (let p = pid, hops = 0; p > 1 && hops < 64; p = parents.get(p), ++hops) {
      if (p === root) return true;
    }
    return false;
  };
  const result = new Map();
  for (const [pid, t] of ticks) if (inTree(pid)) result.set(pid, t);
  return result;
}

// % of one core that the tree of `root` takes over the next `seconds`.
async function measure(root) {
  const before = treeTicks(root);
  await sleep(seconds * 1000);
  const after = treeTicks(root);
  let used = 0;
  for (const [pid, t] of after) used += t - (before.get(pid) || 0);
  return (100 * used) / ticksPerSecond / seconds;
}

// ------------------------------------------------------------ the page

let servedDir = null;
const {server, origin} = await servePage(() => servedDir, new Map([['/bench/title.txt', titleScript]]));

const pinnedChromium = path.join(work, 'chromium-pinned');
fs.writeFileSync(pinnedChromium, `#!/bin/sh\nexec taskset -c ${cpu} /usr/bin/chromium "$@"\n`, {mode: 0o755});

async function pageAt(pageDir, screen) {
  servedDir = pageDir;
  const browserServer = await chromium.launchServer({
    executablePath: pinnedChromium,
    headless: true,
    chromiumSandbox: process.getuid() !== 0, // as root Chromium runs only with --no-sandbox
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
  });
  const browser = await chromium.connect(browserServer.wsEndpoint());
  try {
    const page = await browser.newPage({viewport: {width: 1280, height: 800}});
    // The page's wake-ups, counted as it asks for them: timers and animation frames.
    await page.addInitScript(() => {
      const asked = {timers: 0, frames: 0};
      window.benchAsked = asked;
      const setTimer = window.setTimeout;
      window.setTimeout = (...a) => (++asked.timers, setTimer(...a));
      const askFrame = window.requestAnimationFrame;
      window.requestAnimationFrame = (f) => (++asked.frames, askFrame(f));
    });
    // ?nopause: a headless page never has the focus it would otherwise pause without.
    await page.goto(`${origin}/?nopause=1${screen.script ? '&script=bench/title.txt' : ''}`);
    await sleep(screen.settle);
    const askedBefore = await page.evaluate(() => ({...window.benchAsked}));
    const used = await measure(browserServer.process().pid);
    const askedAfter = await page.evaluate(() => ({...window.benchAsked}));
    // The game's trace names the screens it has shown: the last must be the one measured.
    const shown = await page.evaluate(() =>
      window.rotorflug.trace.filter((l) => l.includes('"event":"screen"')).map((l) => JSON.parse(l).name),
    );
    if (shown.at(-1) !== screen.trace) throw new Error(`the page was at ${shown.at(-1)}, not at the ${screen.name}`);
    const rate = (k) => (askedAfter[k] - askedBefore[k]) / seconds;
    return {used, timers: rate('timers'), frames: rate('frames')};
  } finally {
    await browser.close();
    await browserServer.close();
  }
}

// ------------------------------------------------------------ the window

function startXvfb() {
  return new Promise((resolve, reject) => {
    const x = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1280x800x24'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let text = '';
    x.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve({process: x, display: ':' + text.trim()});
    });
    x.on('error', reject);
    x.on('exit', () => reject(new Error('Xvfb did not start')));
  });
}

async function windowAt(display, screen) {
  const dir = fs.mkdtempSync(path.join(work, 'window-'));
  fs.mkdirSync(path.join(dir, 'data'));
  for (let n = 1; n <= 6; ++n) {
    fs.copyFileSync(path.join(levelDir, `lev${n}.lev`), path.join(dir, 'data', `lev${n}.lev`));
  }
  const extra = [];
  if (screen.script) {
    fs.writeFileSync(path.join(dir, 'title.txt'), screen.script);
    extra.push('--script', path.join(dir, 'title.txt'));
  }
  const programArgs = ['--no-pause', '--data-dir', path.join(dir, 'data'), ...extra];
  const game = spawn('taskset', ['-c', cpu, nativeProgram, ...programArgs], {
    stdio: 'ignore',
    env: {...process.env, DISPLAY: display, SDL_AUDIODRIVER: 'dummy', XDG_CONFIG_HOME: path.join(dir, 'config')},
  });
  try {
    await sleep(screen.settle);
    return {used: await measure(game.pid)};
  } finally {
    game.kill('SIGTERM');
    await new Promise((resolve) => (game.exitCode !== null ? resolve() : game.on('exit', resolve)));
  }
}

// ------------------------------------------------------------ the run

const x = await startXvfb();
const results = new Map(); // "screen|who" -> [{used: %, timers, frames} ...]
const note = (screen, who, value) => {
  const key = `${screen.name}|${who}`;
  if (!results.has(key)) results.set(key, []);
  results.get(key).push(value);
};
try {
  for (let round = 0; round < rounds; ++round) {
    for (const screen of screens) {
      for (const p of pages) note(screen, `page ${p.label}`, await pageAt(p.dir, screen));
      note(screen, 'window', await windowAt(x.display, screen));
    }
  }
} finally {
  x.process.kill('SIGTERM');
  server.close();
  fs.rmSync(work, {recursive: true, force: true});
}

console.log(`${os.cpus()[0].model}, core ${cpu}, ${seconds} s each, ${rounds} rounds`);
for (const screen of screens) {
  for (const who of [...pages.map((p) => `page ${p.label}`), 'window']) {
    const v = results.get(`${screen.name}|${who}`);
    const used = v.map((n) => n.used.toFixed(1).padStart(5)).join(' ');
    const asked = v.map((n) => `${Math.round(n.timers)}+${Math.round(n.frames)}`).join(' ');
    const wakes = v[0].timers === undefined ? '' : `; ${asked} timers+frames a second`;
    console.log(`${screen.name.padEnd(16)} ${who.padEnd(16)} ${used} % of one core${wakes}`);
  }
}
