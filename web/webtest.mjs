// The page in a real browser (Debian's Chromium through playwright-core):
//
// 1. A game played with the browser's own input, on a core that a busy process
//    shares: the mouse chosen with a click at the start-up prompt (its press
//    and release with no time between), the handling with another, the title
//    left, the game given up with Esc, a name typed into the high-score table
//    with no pause between its keys (umlauts and a space), EXIT. The table
//    goes to the browser's storage.
// 2. The page loaded again with a script: the start-up prompt, the handling
//    prompt, the title, the level and the high-score table at the same virtual
//    times as a headless run of the native program with the same script and
//    the stored l.dat; every screenshot the page takes from its canvas is the
//    headless host's PNG, pixel for pixel, and the table shows the name.
// 3. The canvas as the browser displays it (an element screenshot, each
//    picture pixel taken at its centre) is the headless picture: the start-up
//    prompt without any input, and the calibration after Left Ctrl.
// 4. A scripted game, the same: the screens that wait (prompt, handling
//    choice, result) in their still stretches; those that move (a step of the
//    title's fade-out, play, the name entry, the menu, the exit animation)
//    frozen by looking away (another page in front, the window minimised, the
//    page hidden), and compared with the headless pictures of the retraces
//    around the pause's virtual time.
// 5. In that game, every pause and resume are at one virtual time, and its
//    trace without them is the headless trace of the same script.
// 6. With ?nopause the game plays on while the page has no focus.
// 7. Recordings of the native program (--record) opened on the page with the
//    file button and dropped onto it replay to the headless trace, and the
//    table in the browser's storage stays as it was.
// 8. On an emulated phone (touch only): the controls beside the picture,
//    sideways and upright; the mouse chosen with a tap, which starts the
//    sound, a flight steered by dragging, the game given up with the Esc
//    button, a name of ten characters with umlauts arriving in the text field
//    as one input event (as a phone's predictive keyboard sends a word) and
//    Enter after it once the menu is on, found in the browser's storage after
//    a reload; the game's input, saved with the page's button, replays
//    headless to the same screens. A name changed in the field as a phone
//    changes it (a word replaced, letters taken back, a character the PC has
//    no key for) is the game's name as the field shows it; a touch on the
//    picture folds the keyboard away. The joystick chosen there, calibrated
//    and steered with the controls beside the picture.
// 9. Once loaded, the page starts again with the network gone (its service
//    worker's cache, named after the build's hash); another build's worker
//    replaces the cache. The manifest's icons are the helicopter.
// 10. The world board (rotorflug-board) serving the page: a game played there
//    sent with its button, waited for while the board replays it, its place
//    shown; the board's list with it (its name as text), by handling; the
//    game watched from the list replays to the same screens. A page from a
//    plain server says that it has no board and pauses the game behind it;
//    one given with ?board= is found and remembered.
// 11. After the end "Neues Spiel" starts a fresh program with the table kept;
//    on the phone Esc at the prompt asks before it ends the program.
// 12. Two tabs, each at a name entry, the one entering its name after the
//    other: the table in the storage keeps both.
// 13. Every picture of play reaches the display (counted against the trace's
//    frames), one a refresh.
// 14. Tab leads to the page's buttons, which work from the keyboard; Esc gives
//    the keys back to the game. The status line is aria-live, the canvas has
//    a label.
// 15. Mute and volume outlive a reload.
// 16. A file with a NUL byte, a bad line or a bad header is refused with a
//    German line naming it, and the game under way goes on; a replay whose
//    input goes on for minutes is taken over by the player, or replaced by a
//    fresh game.
// 17. English chosen on the page: the game under way stays as it is and the
//    bar offers a new one, which shows the English start-up prompt of the
//    native program's --language en, with the page's labels in English; the
//    choice outlives a reload. German is the default. In a laptop's window,
//    where the bar wraps with the offer, the picture keeps to its place, and
//    a refusal of a recording is said in English.
// The phone's checks (8) also hold the layout: the picture 95 % of the
// height sideways and the full width upright, no pad without its controls,
// every control at least 44 x 44 and on the screen, also above the device's
// keyboard. Check 9 also holds that the running page loads nothing of a newer
// build, and that the maskable icon keeps to its safe zone.
//
// Nothing may be logged as an error on the console in any load.
//
// usage: node webtest.mjs PAGE_DIR NATIVE_ROTORFLUG LEVEL_DIR [ROTORFLUG_BOARD]
// (the board server: beside NATIVE_ROTORFLUG unless given)
import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {chromium} from 'playwright-core';
import {servePage} from './page-server.mjs';

const args = process.argv.slice(2);
if (args.length !== 3 && args.length !== 4) {
  console.error('usage: node webtest.mjs PAGE_DIR NATIVE_ROTORFLUG LEVEL_DIR [ROTORFLUG_BOARD]');
  process.exit(2);
}
const [pageDir, nativeProgram, levelDir] = args.map((a) => path.resolve(a));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'rotorflug-webtest-'));
const started = Date.now();
let passed = 0;
let failed = 0;

// ------------------------------------------------------------------ l.dat

const kNameOffset = 0x47;
const cp437 = {'ä': 0x84, 'ö': 0x94, 'ü': 0x81, 'Ä': 0x8e, 'Ö': 0x99, 'Ü': 0x9a, 'ß': 0xe1};

function tableBytes(rows) {
  const bytes = Buffer.alloc(rows.length * 12);
  rows.forEach(([name, score], e) => {
    const chars = Array.from(name).map((c) => cp437[c] ?? c.charCodeAt(0));
    for (let c = 0; c < 10; ++c) bytes[e * 12 + c] = ((chars[c] ?? 0) + kNameOffset) & 0xff;
    bytes.writeUInt16LE(score, e * 12 + 10);
  });
  return bytes;
}

function tableRows(bytes) {
  const byCode = Object.fromEntries(Object.entries(cp437).map(([c, b]) => [b, c]));
  const rows = [];
  for (let e = 0; e * 12 + 12 <= bytes.length; ++e) {
    let name = '';
    for (let c = 0; c < 10; ++c) {
      const b = (bytes[e * 12 + c] - kNameOffset) & 0xff;
      if (b === 0) break;
      name += byCode[b] ?? String.fromCharCode(b);
    }
    rows.push([name.trimEnd(), bytes.readUInt16LE(e * 12 + 10)]);
  }
  return rows;
}

// ------------------------------------------------------------------ PNG

// The headless host's screenshots (8-bit RGB) and the browser's (8-bit RGB or
// RGBA), not interlaced: the pixels as RGB triples.
function decodePng(data, name) {
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 3;
  const idat = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.toString('latin1', offset + 4, offset + 8);
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, `${name}: 8 bits per sample`);
      assert.ok(body[9] === 2 || body[9] === 6, `${name}: RGB or RGBA`);
      channels = body[9] === 6 ? 4 : 3;
      assert.equal(body[12], 0, `${name}: not interlaced`);
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? pixels[(y - 1) * stride + i - channels] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c);
        const pb = Math.abs(a - c);
        const pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + i] = (line[i] + p) & 0xff;
    }
  }
  if (channels === 3) return {width, height, rgb: pixels};
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; j < rgb.length; i += 4, j += 3) pixels.copy(rgb, j, i, i + 3);
  return {width, height, rgb};
}

function readPng(file) {
  return decodePng(fs.readFileSync(file), file);
}

// ------------------------------------------------------------------ server

const testFiles = new Map([['/test/blank.html', '<!doctype html><link rel="icon" href="data:,"><title>blank</title>']]);
let serverDown = false; // the network gone: nothing is answered
const {server, origin} = await servePage(() => pageDir, testFiles, () => serverDown);

// ------------------------------------------------------------------ browser

// The browsers run on the first core only, so that a busy process there takes
// turns with the page, as on a loaded machine.
const pinnedChromium = path.join(work, 'chromium-on-core-0');
fs.writeFileSync(pinnedChromium, '#!/bin/sh\nexec taskset -c 0 /usr/bin/chromium "$@"\n', {mode: 0o755});

// A process that keeps the first core busy while `run` goes on.
async function withBusyCore(run) {
  const busy = spawn('taskset', ['-c', '0', 'sh', '-c', 'while :; do :; done'], {stdio: 'ignore'});
  try {
    return await run();
  } finally {
    busy.kill('SIGKILL');
  }
}

const context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
  executablePath: pinnedChromium,
  headless: true,
  chromiumSandbox: process.getuid() !== 0, // as root Chromium runs only with --no-sandbox
  args: [
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
  viewport: {width: 1280, height: 800},
});
const page = context.pages()[0] || (await context.newPage());
const consoleErrors = [];
page.on('console', (m) => {
  if (m.type() === 'error') consoleErrors.push(m.text());
});
page.on('pageerror', (e) => consoleErrors.push(String(e)));

// ROTORFLUG_WEBTEST_ONLY=TEXT runs only the checks whose name has TEXT (a
// check that needs an earlier one's game then fails).
const only = process.env.ROTORFLUG_WEBTEST_ONLY;

async function check(name, body) {
  if (only && !name.includes(only)) return;
  const t = Date.now();
  try {
    await body();
    ++passed;
    console.log(`[ OK ] ${name} (${((Date.now() - t) / 1000).toFixed(1)} s)`);
  } catch (e) {
    ++failed;
    console.log(`[FAIL] ${name}\n${e.stack || e}`);
  }
}

const traceOf = () => page.evaluate(() => window.rotorflug.trace.map((l) => JSON.parse(l)));

async function waitForScreen(name, count = 1, timeout = 20000, on = page) {
  await on.waitForFunction(
    ([n, c]) => window.rotorflug.trace.filter((l) => l.includes(`"name":"${n}"`)).length >= c,
    [name, count],
    {timeout},
  );
}

async function waitForExit(timeout = 30000, on = page) {
  await on.waitForFunction(() => window.rotorflug.exitCode !== null, null, {timeout});
  return on.evaluate(() => window.rotorflug.exitCode);
}

// Characters typed as a keyboard with those keys sends them (no US layout
// needed), one right after the other.
async function typeText(text, on = page) {
  const cdp = await on.context().newCDPSession(on);
  for (const ch of Array.from(text)) {
    await cdp.send('Input.dispatchKeyEvent', {type: 'keyDown', key: ch, text: ch, unmodifiedText: ch});
    await cdp.send('Input.dispatchKeyEvent', {type: 'keyUp', key: ch});
  }
  await cdp.detach();
}

const seed = [['Anton', 0], ['Berta', 0], ['Cäsar', 0], ['Dora', 0], ['Emil', 0]];
const playerName = 'Jörg Süß';
let storedTable = null;

// A short game with the browser's own input on a page that has just loaded,
// played to the high-score table, `name` typed in, EXIT.
async function playShortGame(name, on = page) {
  await waitForScreen('startup', 1, 20000, on);
  await on.waitForSelector('#screen:not([hidden])');
  const canvas = on.locator('#screen');
  await on.waitForTimeout(300);
  await canvas.click(); // the start-up prompt: the mouse (down and up at once)
  await on.waitForTimeout(500);
  await canvas.click(); // the handling
  await waitForScreen('title', 1, 20000, on);
  await on.waitForTimeout(2500);
  await canvas.click(); // the title left
  await waitForScreen('level', 1, 20000, on);
  await on.waitForTimeout(4000); // a few points for the distance flown
  await on.keyboard.press('Escape'); // given up
  await waitForScreen('result', 1, 20000, on);
  await on.waitForTimeout(300);
  await on.keyboard.press('Enter');
  await waitForScreen('highscore', 1, 20000, on);
  await on.waitForTimeout(500);
  await typeText(name, on);
  await on.keyboard.press('Enter');
  await waitForScreen('menu', 1, 20000, on);
  await on.waitForTimeout(300);
  await on.keyboard.press('Escape'); // EXIT
  assert.equal(await waitForExit(30000, on), 0);
}

await check('a game played with mouse and keyboard keeps its high score in the browser', () => withBusyCore(async () => {
  await page.goto(`${origin}/test/blank.html`);
  await page.evaluate((b64) => localStorage.setItem('rotorflug/l.dat', b64), tableBytes(seed).toString('base64'));
  await page.goto(`${origin}/`);
  await playShortGame(playerName);

  const trace = await traceOf();
  const table = trace.find((l) => l.name === 'highscore');
  assert.ok(table.score > 0, `the game scored ${table.score}`);
  const b64 = await page.evaluate(() => localStorage.getItem('rotorflug/l.dat'));
  assert.ok(b64, 'l.dat is in the browser storage');
  storedTable = Buffer.from(b64, 'base64');
  const rows = tableRows(storedTable);
  assert.deepEqual(rows[0], [playerName, table.score]);
  assert.deepEqual(rows.slice(1), seed.slice(0, 4));
  assert.deepEqual(consoleErrors, []);
}));

// Screenshots: the start-up prompt, the handling prompt after the mouse was
// chosen, the title, the level, the high-score table with the game-over menu.
const startScript = [
  '50 screenshot prompt.png',
  '100 click',
  '300 screenshot handling.png',
  '500 click',
  '2000 screenshot title.png',
  '3000 click',
  '4500 screenshot level.png',
  '5000 key Esc',
  '6000 key Enter',
  '6500 screenshot table.png',
  '7000 key Esc',
  '',
].join('\n');
testFiles.set('/test/start.txt', startScript);

await check('after a reload a scripted start shows the headless pictures and the stored name', async () => {
  assert.ok(storedTable, 'the first game stored its table');
  await page.goto(`${origin}/?script=test/start.txt`);
  assert.equal(await waitForExit(), 0);
  const screens = (await traceOf()).filter((l) => l.event === 'screen').map((l) => l.name);
  assert.deepEqual(screens, ['startup', 'title', 'level', 'result', 'highscore', 'menu', 'exit']);

  // The native program, headless, with the same script and the stored table.
  const dir = path.join(work, 'native');
  fs.mkdirSync(dir);
  for (let n = 1; n <= 6; ++n) fs.copyFileSync(path.join(levelDir, `lev${n}.lev`), path.join(dir, `lev${n}.lev`));
  fs.writeFileSync(path.join(dir, 'l.dat'), storedTable);
  fs.writeFileSync(path.join(dir, 'start.txt'), startScript);
  const run = spawnSync(nativeProgram, ['--headless', '--script', 'start.txt', '--data-dir', dir], {
    cwd: dir,
    encoding: 'utf8',
  });
  assert.equal(run.status, 0, run.stderr);

  const shots = await page.evaluate(() =>
    Object.fromEntries(
      Object.entries(window.rotorflug.screenshots).map(([k, v]) => {
        let binary = '';
        for (let i = 0; i < v.length; i += 0x8000) binary += String.fromCharCode(...v.subarray(i, i + 0x8000));
        return [k, btoa(binary)];
      }),
    ),
  );
  for (const name of ['prompt.png', 'handling.png', 'title.png', 'level.png', 'table.png']) {
    assert.ok(shots[name], `the page took ${name}`);
    const shown = Buffer.from(shots[name], 'base64');
    const expected = readPng(path.join(dir, name));
    assert.equal(expected.width * expected.height * 3, shown.length);
    let differing = 0;
    for (let i = 0; i < shown.length; i += 3) {
      if (shown[i] !== expected.rgb[i] || shown[i + 1] !== expected.rgb[i + 1] || shown[i + 2] !== expected.rgb[i + 2]) {
        ++differing;
      }
    }
    if (differing) fs.writeFileSync(path.join(work, `browser-${name}.rgb`), shown);
    assert.equal(differing, 0, `${name}: ${differing} pixels differ (browser's copy in ${work})`);
  }
  // The table on the screen is the stored one (with the name): the same game-over
  // score (none) leaves the file as it was.
  const after = Buffer.from(await page.evaluate(() => localStorage.getItem('rotorflug/l.dat')), 'base64');
  assert.deepEqual(tableRows(after)[0][0], playerName);
  assert.deepEqual(consoleErrors, []);
});

// ------------------------------------------------------------------ the canvas as displayed

// A stage whose 4:3 box is 1600 x 1200: the page enlarges the picture by 5 to
// 1600 x 1000 and the browser stretches that to 1200 rows, so every picture
// pixel covers 5 x 6 pixels of the screen and the middle of that block shows
// its colour unblended.
const kShownWidth = 1600;
const kShownHeight = 1200;
await page.setViewportSize({width: kShownWidth, height: kShownHeight + 60});

// The canvas as the browser shows it (an element screenshot, not the page's
// own copy), one RGB triple per picture pixel, taken at the pixel's centre.
async function shownPicture() {
  const canvas = page.locator('#screen');
  const box = await canvas.boundingBox();
  assert.deepEqual([box.width, box.height], [kShownWidth, kShownHeight], 'the canvas fills the 4:3 box');
  // The screenshot covers the whole screen pixels the canvas touches.
  const png = decodePng(await canvas.screenshot(), 'the canvas');
  const left = box.x - Math.floor(box.x);
  const top = box.y - Math.floor(box.y);
  const rgb = Buffer.alloc(320 * 200 * 3);
  for (let y = 0; y < 200; ++y) {
    const sy = Math.floor(top + ((y + 0.5) * box.height) / 200);
    for (let x = 0; x < 320; ++x) {
      const sx = Math.floor(left + ((x + 0.5) * box.width) / 320);
      png.rgb.copy(rgb, (y * 320 + x) * 3, (sy * png.width + sx) * 3, (sy * png.width + sx) * 3 + 3);
    }
  }
  return rgb;
}

const lit = (rgb, i) => rgb[i] !== 0 || rgb[i + 1] !== 0 || rgb[i + 2] !== 0;
const samePixel = (a, b, i) => a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2];

// Whether the shown picture is one of the candidates: a candidate is one
// headless picture, or several, of which every pixel shows one. Each must
// show something, so that a black canvas never passes for a mostly black
// screen; what differs is counted in the lit pixels apart. Null when it is.
function compare(shown, candidates) {
  for (const r of candidates.flat()) {
    assert.ok(r.some((v, i) => i % 3 === 0 && lit(r, i)), 'the headless picture shows something');
  }
  let best = null;
  for (const set of candidates) {
    let litCount = 0;
    let litDiffering = 0;
    let differing = 0;
    for (let i = 0; i < shown.length; i += 3) {
      const same = set.some((r) => samePixel(shown, r, i));
      if (set.some((r) => lit(r, i))) {
        ++litCount;
        if (!same) ++litDiffering;
      }
      if (!same) ++differing;
    }
    if (!differing) return null;
    if (!best || differing < best.differing) best = {litCount, litDiffering, differing};
  }
  return `${best.litDiffering} of ${best.litCount} lit pixels and ${best.differing - best.litDiffering} others differ`;
}

function saveShown(name, rgb) {
  const file = path.join(work, `shown-${name}.rgb`);
  fs.writeFileSync(file, rgb);
  return file;
}

// The page's virtual time, estimated: it runs with real time from the moment
// it was last seen in the trace (a pause leaves it where it stopped).
const clock = {
  t: 0,
  at: Date.now(),
  sync(t) {
    this.t = t;
    this.at = Date.now();
  },
  now() {
    return this.t + Date.now() - this.at;
  },
};

async function untilVirtual(ms) {
  const wait = ms - clock.now();
  if (wait > 0) await page.waitForTimeout(wait);
}

// The first line of the page's trace (from line `from` on) that has `text`.
async function lineOf(text, from = 0) {
  return page.evaluate(([s, n]) => window.rotorflug.trace.slice(n).find((l) => l.includes(s)) || null, [text, from]);
}

// Waits for a screen of the game to begin; the clock is set to its time.
async function syncOn(name, timeout = 20000) {
  await waitForScreen(name, 1, timeout);
  const line = JSON.parse(await lineOf(`"name":"${name}"`));
  clock.sync(line.t);
  return line.t;
}

// A static screen: the canvas shows the headless picture before the virtual
// time `until` (the end of the still stretch) comes.
async function expectShown(name, reference, until) {
  let shown = null;
  let problem = 'not looked at';
  for (;;) {
    shown = await shownPicture();
    problem = compare(shown, [[reference]]);
    if (!problem || clock.now() > until) break;
    await page.waitForTimeout(100);
  }
  if (problem) assert.fail(`${name}: ${problem} (shown in ${saveShown(name, shown)})`);
}

// Ways to take the player's attention from the page and give it back: a
// second page brought to the front, the browser's window minimised, the page
// hidden (headless Chromium never hides a page itself, so that one is told).
let otherPage = null;
const lookAway = {
  'another page': {
    leave: async () => {
      if (otherPage) await otherPage.bringToFront();
      else otherPage = await context.newPage();
    },
    back: () => page.bringToFront(),
  },
  'window minimised': {
    leave: () => windowState('minimized'),
    back: () => windowState('normal'),
  },
  'page hidden': {
    leave: () => setHidden(true),
    back: () => setHidden(false),
  },
};
let cdp = null;
// Loads `url` into the page in front, which then has the focus as a
// browser's page has it (not as Playwright emulates it for every page, which
// it does again after each load).
async function gotoWithRealFocus(url) {
  await page.bringToFront();
  await page.goto(url);
  cdp ??= await context.newCDPSession(page);
  await cdp.send('Emulation.setFocusEmulationEnabled', {enabled: false});
}
async function windowState(state) {
  const {windowId} = await cdp.send('Browser.getWindowForTarget');
  await cdp.send('Browser.setWindowBounds', {windowId, bounds: {windowState: state}});
}
async function setHidden(hidden) {
  await page.evaluate((h) => {
    if (h) Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});
    else delete document.hidden;
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

// Looks away: the PC stops; the frozen canvas is taken, then the player is
// back. Returns the pause's time (as the trace has it) and the picture.
async function pauseAndLook(how) {
  const from = await page.evaluate(() => window.rotorflug.trace.length);
  await lookAway[how].leave();
  await page.waitForFunction((n) => window.rotorflug.trace.slice(n).some((l) => l.includes('"event":"pause"')), from, {
    timeout: 10000,
  });
  const shown = await shownPicture();
  await page.waitForTimeout(300);
  const later = await shownPicture();
  await lookAway[how].back();
  await page.waitForFunction((n) => window.rotorflug.trace.slice(n).some((l) => l.includes('"event":"resume"')), from, {
    timeout: 10000,
  });
  const t = JSON.parse(await lineOf('"event":"pause"', from)).t;
  clock.sync(t);
  return {how, t, shown, stayed: shown.equals(later)};
}

// The retraces of the emulated VGA (70.086 Hz) in nanoseconds, as the native
// program counts them: 800 x 449 dots a frame at 25.175 MHz, the retrace
// beginning after 412 lines.
const kDotsPerFrame = 800n * 449n;
const retraceStart = (frame) => ((frame * kDotsPerFrame + 800n * 412n) * 40000n + 1006n) / 1007n;
// The frame whose retrace latched the picture shown at trace time `ms` (given
// to the microsecond, so the moment lies within the microsecond after it).
function frameShownAt(ms) {
  const latest = BigInt(Math.round(ms * 1000)) * 1000n + 999n;
  let frame = ((latest * 1007n) / 40000n - 800n * 412n) / kDotsPerFrame;
  while (retraceStart(frame + 1n) <= latest) ++frame;
  while (frame > 0n && retraceStart(frame) > latest) --frame;
  return frame;
}
const nanosAsMs = (ns) => `${ns / 1000000n}.${String(ns % 1000000n).padStart(6, '0')}`;

// The native program, headless, in a directory of its own with the level
// files (and the table, if given): its screenshots, trace and exit code.
function runNative(name, script, {screenshots = {}, table = null, maxTime = null, language = null} = {}) {
  const dir = path.join(work, name);
  fs.mkdirSync(dir);
  for (let n = 1; n <= 6; ++n) fs.copyFileSync(path.join(levelDir, `lev${n}.lev`), path.join(dir, `lev${n}.lev`));
  if (table) fs.writeFileSync(path.join(dir, 'l.dat'), table);
  fs.writeFileSync(path.join(dir, 'script.txt'), script);
  const args = ['--headless', '--script', 'script.txt', '--data-dir', dir, '--trace', 'trace.jsonl', '--record', 'record.txt'];
  for (const [file, ms] of Object.entries(screenshots)) args.push('--screenshot', `${ms}:${file}`);
  if (maxTime) args.push('--max-time', String(maxTime));
  if (language) args.push('--language', language);
  const run = spawnSync(nativeProgram, args, {cwd: dir, encoding: 'utf8'});
  const pictures = Object.fromEntries(Object.keys(screenshots).map((f) => [f, readPng(path.join(dir, f)).rgb]));
  const trace = fs.readFileSync(path.join(dir, 'trace.jsonl'), 'utf8').split('\n').filter(Boolean);
  const record = fs.readFileSync(path.join(dir, 'record.txt'), 'utf8');
  return {code: run.status, stderr: run.stderr, pictures, trace, record};
}

await check('the canvas as displayed shows the start-up prompt untouched, and the calibration', async () => {
  // Chosen with the joystick (Left Ctrl is its button 1) after a while.
  const native = runNative('calibration', '2000 joy-down 1\n2100 joy-up 1\n', {
    screenshots: {'prompt.png': 1000, 'calibration.png': 3000},
    maxTime: 4,
  });
  assert.equal(native.code, 124, native.stderr);
  consoleErrors.length = 0;
  await page.goto(`${origin}/`);
  await syncOn('startup');
  await expectShown('prompt', native.pictures['prompt.png'], 10000);
  await page.keyboard.down('Control');
  await page.waitForTimeout(100);
  await page.keyboard.up('Control');
  await expectShown('calibration', native.pictures['calibration.png'], clock.now() + 10000);
  assert.deepEqual(consoleErrors, []);
});

// A whole game with still stretches on the screens that wait and pauses on
// those that move; the table has room for the game's few points.
const gameScript = [
  '3000 click', // the mouse, after the untouched prompt
  '6000 click', // "schwer", after the handling choice
  '9000 click', // the title left when its fade-in is done
  '14000 key Esc', // given up in play
  '17000 key Enter', // the result screen left
  '19000 type Jörg', // the name, while the cursor blinks
  '20000 key Enter',
  '23000 key Esc', // EXIT on the menu, then the exit animation
  '',
].join('\n');
testFiles.set('/test/game.txt', gameScript);
const gameTable = tableBytes(seed);
let game = null;

await check('the canvas as displayed shows every screen of a game as the headless host does', async () => {
  const stills = runNative('game-stills', gameScript, {
    screenshots: {'prompt.png': 2000, 'handling.png': 5000, 'result.png': 16000},
    table: gameTable,
  });
  assert.equal(stills.code, 0, stills.stderr);

  await page.goto(`${origin}/test/blank.html`);
  await page.evaluate((b64) => localStorage.setItem('rotorflug/l.dat', b64), gameTable.toString('base64'));
  consoleErrors.length = 0;
  await gotoWithRealFocus(`${origin}/?script=test/game.txt`);
  assert.ok(await page.evaluate(() => document.hasFocus()), 'the page has the focus');

  const times = {};
  const pauses = [];
  times.startup = await syncOn('startup');
  await expectShown('prompt', stills.pictures['prompt.png'], 2800);
  await untilVirtual(3300);
  await expectShown('handling', stills.pictures['handling.png'], 5800);
  times.title = await syncOn('title');
  await untilVirtual(9450);
  pauses.push({what: 'a step of the title fade', after: 9000, before: 'level', ...(await pauseAndLook('window minimised'))});
  times.level = await syncOn('level');
  await untilVirtual(12000);
  pauses.push({what: 'play', after: times.level, before: 'result', ...(await pauseAndLook('another page'))});
  times.result = await syncOn('result');
  await expectShown('result', stills.pictures['result.png'], 16800);
  times.highscore = await syncOn('highscore');
  await untilVirtual(18200);
  pauses.push({what: 'the name entry', after: times.highscore, before: 'menu', ...(await pauseAndLook('another page'))});
  times.menu = await syncOn('menu');
  await untilVirtual(21500);
  pauses.push({what: 'the menu', after: times.menu, before: 'exit', ...(await pauseAndLook('page hidden'))});
  times.exit = await syncOn('exit');
  pauses.push({what: 'the exit animation', after: times.exit, before: null, between: true, ...(await pauseAndLook('another page'))});
  assert.equal(await waitForExit(), 0);

  // The retraces around each pause, headless.
  const screenshots = {};
  pauses.forEach((p, k) => {
    const frame = frameShownAt(p.t);
    p.files = [-1n, 0n, 1n, 2n].map((d) => `pause${k}-${frame + d}.png`);
    p.files.forEach((file, j) => (screenshots[file] = nanosAsMs(retraceStart(frame + BigInt(j - 1)))));
  });
  const native = runNative('game', gameScript, {screenshots, table: gameTable});
  assert.equal(native.code, 0, native.stderr);
  game = {native, trace: await page.evaluate(() => window.rotorflug.trace), pauses};

  const screenAt = (name) => JSON.parse(native.trace.find((l) => l.includes(`"name":"${name}"`))).t;
  for (const p of pauses) {
    assert.ok(p.t > p.after && (!p.before || p.t < screenAt(p.before)), `${p.what}: paused at ${p.t} ms`);
    assert.ok(p.stayed, `${p.what}: the picture stays while paused`);
    const refs = p.files.map((f) => native.pictures[f]);
    // Between two retraces the exit animation draws on in its waits; the
    // monitor shows it as far as it has come, part the one, part the next.
    const candidates = p.between ? refs.slice(1).map((r, j) => [refs[j], r]) : refs.map((r) => [r]);
    const problem = compare(p.shown, candidates);
    if (problem) assert.fail(`${p.what} (paused at ${p.t} ms, by ${p.how}): ${problem} (shown in ${saveShown(p.what, p.shown)})`);
  }
  assert.deepEqual(consoleErrors, []);
});

await check('looking away stops the PC where it is, and the game replays headless the same', async () => {
  assert.ok(game, 'the game ran');
  const lines = game.trace;
  const paused = lines.flatMap((l, i) => (l.includes('"event":"pause"') ? [i] : []));
  assert.equal(paused.length, game.pauses.length, 'one pause each time the player looked away');
  for (const i of paused) {
    const pause = JSON.parse(lines[i]);
    const resume = JSON.parse(lines[i + 1] ?? '{}');
    assert.equal(resume.event, 'resume', `the line after the pause at ${pause.t} ms`);
    assert.equal(resume.t, pause.t, 'no virtual time passes while paused');
  }
  const played = lines.filter((l) => !/"event":"(pause|resume)"/.test(l));
  assert.ok(played.some((l) => l.includes('"event":"frame"')), 'the page kept the frame lines');
  assert.deepEqual(played, game.native.trace);
});

await check('with ?nopause the game runs on while the page has no focus', async () => {
  await page.goto(`${origin}/test/blank.html`);
  await page.evaluate((b64) => localStorage.setItem('rotorflug/l.dat', b64), gameTable.toString('base64'));
  consoleErrors.length = 0;
  await gotoWithRealFocus(`${origin}/?nopause=1&script=test/game.txt`);
  const level = await syncOn('level');
  await lookAway['another page'].leave();
  assert.equal(await page.evaluate(() => document.hasFocus()), false, 'the page lost the focus');
  // Two seconds of play while away.
  await page.waitForFunction(
    (t) => window.rotorflug.lastFrame !== null && JSON.parse(window.rotorflug.lastFrame).t > t,
    level + 2000,
    {timeout: 20000},
  );
  await lookAway['another page'].back();
  assert.equal(await lineOf('"event":"pause"'), null);
  await page.goto(`${origin}/test/blank.html`);
  assert.deepEqual(consoleErrors, []);
});

// Recordings of the native program replayed on the page: opened with the
// file button or dropped onto the page.
// The game's own table has no room for its point.
const replayScript = ['3000 click', '6000 click', '9000 click', '14000 key Esc', '17000 key Enter', '20000 key Esc', ''].join('\n');
const replays = [
  {what: 'opened with the file button', script: replayScript, open: 'file'},
  {what: 'dropped onto the page', script: startScript, open: 'drop'},
];

await check('a recording on the page replays as headless, and leaves the table alone', async () => {
  await page.goto(`${origin}/test/blank.html`);
  await page.evaluate((b64) => localStorage.setItem('rotorflug/l.dat', b64), gameTable.toString('base64'));
  consoleErrors.length = 0;
  await page.goto(`${origin}/`);
  await waitForScreen('startup');
  for (const [k, r] of replays.entries()) {
    // Recorded in an empty directory, and replayed there headless.
    const recorded = runNative(`recorded-${k}`, r.script);
    assert.equal(recorded.code, 0, `${r.what}: ${recorded.stderr}`);
    const replayed = runNative(`replayed-${k}`, recorded.record);
    assert.equal(replayed.code, 0, `${r.what}: ${replayed.stderr}`);
    assert.deepEqual(replayed.trace, recorded.trace, `${r.what}: the recording replays headless`);

    const runs = await page.evaluate(() => window.rotorflug.runs);
    if (r.open === 'file') {
      const file = path.join(work, `recording-${k}.txt`);
      fs.writeFileSync(file, recorded.record);
      await page.setInputFiles('#replay-file', file);
    } else {
      await page.evaluate((text) => {
        const data = new DataTransfer();
        data.items.add(new File([text], 'recording.txt', {type: 'text/plain'}));
        document.getElementById('stage').dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
      }, recorded.record);
    }
    await page.waitForFunction((n) => window.rotorflug.runs === n + 1, runs, {timeout: 5000});
    assert.equal(await waitForExit(60000), 0, r.what);
    const trace = (await page.evaluate(() => window.rotorflug.trace)).filter((l) => !/"event":"(pause|resume)"/.test(l));
    assert.deepEqual(trace, replayed.trace, `${r.what}: the page's trace is the headless one`);
  }
  await page.waitForTimeout(500);
  const stored = await page.evaluate(() => localStorage.getItem('rotorflug/l.dat'));
  assert.equal(stored, gameTable.toString('base64'), "the replays leave the player's table as it was");
  assert.deepEqual(consoleErrors, []);
});

// ------------------------------------------------------------------ a phone

// A browser of its own that emulates a phone held sideways: touch only.
const launchOptions = {
  executablePath: pinnedChromium,
  headless: true,
  chromiumSandbox: process.getuid() !== 0,
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
};
const phoneBrowser = await chromium.launch(launchOptions);
const phone = await phoneBrowser.newContext({
  hasTouch: true,
  isMobile: true,
  viewport: {width: 844, height: 390},
  deviceScaleFactor: 2,
});
const touchPage = await phone.newPage();
const phoneErrors = [];
touchPage.on('console', (m) => {
  if (m.type() === 'error') phoneErrors.push(m.text());
});
touchPage.on('pageerror', (e) => phoneErrors.push(String(e)));

// The controls shown beside the picture, none of them on it.
// The controls shown are beside the picture, never on it, each big enough
// for a thumb (44 x 44 CSS px) and wholly on the screen.
async function controlsBesideThePicture(what) {
  const picture = await touchPage.locator('#screen').boundingBox();
  const {boxes, width, height} = await touchPage.evaluate(() => ({
    boxes: Array.from(document.querySelectorAll('.pad button, .pad input'))
      .filter((e) => e.offsetParent !== null)
      .map((e) => {
        const r = e.getBoundingClientRect();
        return {id: e.id, x: r.x, y: r.y, width: r.width, height: r.height};
      }),
    width: window.innerWidth,
    height: window.innerHeight,
  }));
  assert.ok(boxes.length > 0, `${what}: controls are shown`);
  for (const b of boxes) {
    assert.ok(b.width >= 44 && b.height >= 44, `${what}: #${b.id} is ${b.width} x ${b.height}`);
    assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.width <= width + 0.5 && b.y + b.height <= height + 0.5,
      `${what}: #${b.id} ${JSON.stringify(b)} is off the ${width} x ${height} screen`);
    const apart =
      b.x + b.width <= picture.x ||
      b.x >= picture.x + picture.width ||
      b.y + b.height <= picture.y ||
      b.y >= picture.y + picture.height;
    assert.ok(apart, `${what}: #${b.id} ${JSON.stringify(b)} is on the picture ${JSON.stringify(picture)}`);
  }
  return picture;
}

// One finger dragged across the screen in `steps` moves.
async function drag(from, to, steps, stepMs) {
  const cdp = await phone.newCDPSession(touchPage);
  const at = (k) => ({x: from.x + ((to.x - from.x) * k) / steps, y: from.y + ((to.y - from.y) * k) / steps});
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [at(0)]});
  for (let k = 1; k <= steps; ++k) {
    await touchPage.waitForTimeout(stepMs);
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: [at(k)]});
  }
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  await cdp.detach();
}

// A finger held on a control for `ms`; `meanwhile` runs before it lets go.
async function hold(selector, ms, meanwhile = async () => {}) {
  const box = await touchPage.locator(selector).boundingBox();
  const point = {x: box.x + box.width / 2, y: box.y + box.height / 2};
  const cdp = await phone.newCDPSession(touchPage);
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [point]});
  await touchPage.waitForTimeout(ms);
  await meanwhile();
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  await cdp.detach();
}

const lastFrameOn = async (p) => JSON.parse(await p.evaluate(() => window.rotorflug.lastFrame));
const touchName = 'Jörg Müßig'; // ten characters: the game's entry ends with the last

await check('on a touch screen a game is played with the fingers and its name typed in', () => withBusyCore(async () => {
  await touchPage.goto(`${origin}/test/blank.html`);
  await touchPage.evaluate((b64) => localStorage.setItem('rotorflug/l.dat', b64), tableBytes(seed).toString('base64'));
  await touchPage.goto(`${origin}/`);
  await waitForScreen('startup', 1, 20000, touchPage);
  await touchPage.waitForSelector('#screen:not([hidden])');
  assert.equal(await touchPage.evaluate(() => window.rotorflug.sound), 'none', 'no sound before the first touch');
  await touchPage.waitForSelector('#choose-joystick:not([hidden])');
  // Sideways the controls are left and right of the picture; upright below it.
  let picture = await controlsBesideThePicture('landscape');
  assert.ok(picture.height >= 0.95 * 390, `the picture is ${picture.height} px high`);
  assert.ok(await touchPage.locator('#pad-left').isHidden(), 'no pad without its joystick');
  await touchPage.setViewportSize({width: 390, height: 844});
  await touchPage.waitForTimeout(100);
  picture = await controlsBesideThePicture('portrait');
  assert.ok(picture.y < 1 && picture.width >= 389, `upright the picture is at the top: ${JSON.stringify(picture)}`);
  await touchPage.setViewportSize({width: 844, height: 390});
  await touchPage.waitForTimeout(100);
  picture = await touchPage.locator('#screen').boundingBox();
  const middle = {x: picture.x + picture.width / 2, y: picture.y + picture.height / 2};

  await touchPage.touchscreen.tap(middle.x, middle.y); // the start-up prompt: the mouse
  await touchPage.waitForFunction(() => window.rotorflug.sound === 'running', null, {timeout: 5000});
  assert.ok(await touchPage.locator('#choose-joystick').isHidden(), 'the choice is made');
  await touchPage.waitForTimeout(500);
  await touchPage.touchscreen.tap(middle.x, middle.y); // the handling
  await waitForScreen('title', 1, 20000, touchPage);
  await touchPage.waitForTimeout(2500);
  await touchPage.touchscreen.tap(middle.x, middle.y); // the title left
  await waitForScreen('level', 1, 20000, touchPage);
  assert.ok(await touchPage.locator('#stick').isHidden(), 'no joystick with the mouse');
  assert.ok(await touchPage.locator('#pad-left').isHidden(), 'no empty pad with the mouse');
  assert.ok((await controlsBesideThePicture('the mouse')).height >= 0.95 * 390);
  assert.match(await touchPage.textContent('#help'), /^Wischen: Maus/);
  await touchPage.waitForTimeout(1000);
  const before = await lastFrameOn(touchPage);
  await drag(middle, {x: middle.x + picture.width / 8, y: middle.y}, 10, 50); // steered right
  await touchPage.waitForTimeout(300);
  const after = await lastFrameOn(touchPage);
  assert.ok(after.steer > before.steer, `the drag steered right: ${before.steer} to ${after.steer}`);
  await touchPage.waitForTimeout(2000);
  await touchPage.tap('#esc'); // given up
  await waitForScreen('result', 1, 20000, touchPage);
  await touchPage.waitForTimeout(300);
  await touchPage.touchscreen.tap(middle.x, middle.y);
  await waitForScreen('highscore', 1, 20000, touchPage);
  await touchPage.tap('#name');
  await controlsBesideThePicture('the name');
  // The device's keyboard leaves the page 140 px: the picture has them all.
  await touchPage.setViewportSize({width: 844, height: 140});
  await touchPage.waitForTimeout(100);
  picture = await controlsBesideThePicture('the name under the keyboard');
  assert.ok(picture.height >= 139, `above the keyboard the picture is ${picture.height} px high`);
  await touchPage.waitForTimeout(500); // the table is drawn before the name is taken
  await touchPage.keyboard.insertText(touchName); // the whole word in one input event
  await waitForScreen('menu', 1, 20000, touchPage); // the tenth character ended the name
  assert.ok(await touchPage.locator('#name').isVisible(), 'the name field waits for Enter');
  await touchPage.keyboard.press('Enter'); // not the menu's
  assert.ok(await touchPage.locator('#name').isHidden(), 'the name field goes with Enter');
  await touchPage.setViewportSize({width: 844, height: 390}); // the keyboard folded away
  await touchPage.waitForTimeout(300);
  await touchPage.tap('#esc'); // EXIT, asked first
  await touchPage.tap('#esc');
  assert.equal(await waitForExit(30000, touchPage), 0);

  const table = (await touchPage.evaluate(() => window.rotorflug.trace.map((l) => JSON.parse(l)))).find(
    (l) => l.name === 'highscore',
  );
  assert.ok(table.score > 0, `the game scored ${table.score}`);

  // The game's input saved as a script replays headless to the same screens.
  await touchPage.tap('#menu'); // the bar's buttons, in front of the picture
  const [download] = await Promise.all([touchPage.waitForEvent('download'), touchPage.tap('#save-recording')]);
  assert.ok(await touchPage.locator('#save-recording').isHidden(), 'the menu closes with its action');
  const recorded = fs.readFileSync(await download.path(), 'utf8');
  // It carries the table the game started from, and replays from it alone.
  assert.ok(recorded.includes(`\n#: table ${tableBytes(seed).toString('hex')}\n`), 'the table in the recording');
  assert.match(recorded, /\n#: end [0-9.]+ms exit 0\n$/);
  const native = runNative('touch-replay', recorded);
  assert.equal(native.code, 0, native.stderr);
  const played = (await touchPage.evaluate(() => window.rotorflug.trace)).filter((l) => !/"event":"(pause|resume)"/.test(l));
  assert.deepEqual(played, native.trace.filter((l) => !l.includes('"event":"frame"')));
  // Opened on the page again, it is the same game, name entry and all.
  const runs = await touchPage.evaluate(() => window.rotorflug.runs);
  const file = path.join(work, 'touch-recording.txt');
  fs.writeFileSync(file, recorded);
  await touchPage.setInputFiles('#replay-file', file);
  await touchPage.waitForFunction((n) => window.rotorflug.runs === n + 1, runs, {timeout: 5000});
  assert.equal(await waitForExit(60000, touchPage), 0);
  const again = (await touchPage.evaluate(() => window.rotorflug.trace)).filter((l) => !/"event":"(pause|resume)"/.test(l));
  assert.deepEqual(again, native.trace);

  await touchPage.reload();
  await waitForScreen('startup', 1, 20000, touchPage);
  const b64 = await touchPage.evaluate(() => localStorage.getItem('rotorflug/l.dat'));
  const rows = tableRows(Buffer.from(b64, 'base64'));
  assert.deepEqual(rows[0], [touchName, table.score]);
  assert.deepEqual(rows.slice(1), seed.slice(0, 4));
  assert.deepEqual(phoneErrors, []);
}));

// A game taken to the high-score table by a script; the player types there.
testFiles.set('/test/to-the-table.txt', ['100 click', '500 click', '3000 click', '8000 key Esc', '9000 key Enter', ''].join('\n'));

await check('on a touch screen the name the field shows is the name the game takes', async () => {
  phoneErrors.length = 0;
  await touchPage.goto(`${origin}/test/blank.html`);
  await touchPage.evaluate((b64) => localStorage.setItem('rotorflug/l.dat', b64), tableBytes(seed).toString('base64'));
  await touchPage.goto(`${origin}/?script=/test/to-the-table.txt`);
  await waitForScreen('highscore', 1, 30000, touchPage);
  // The field has the focus as the entry begins, without a tap.
  await touchPage.waitForFunction(() => document.activeElement.id === 'name', null, {timeout: 5000});
  await touchPage.tap('#name');
  await touchPage.waitForTimeout(500);
  await touchPage.keyboard.insertText('Annabella');
  await touchPage.waitForTimeout(300);
  await touchPage.locator('#name').fill('ANNABELLA'); // the word replaced: 18 keys for the PC at once
  await touchPage.waitForTimeout(300);
  for (let i = 0; i < 5; ++i) await touchPage.keyboard.press('Backspace'); // the game's cells keep BELLA
  await touchPage.keyboard.insertText(' Lé'); // no key types é
  assert.equal(await touchPage.inputValue('#name'), 'ANNA L');
  const box = await touchPage.locator('#screen').boundingBox();
  await touchPage.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2); // a look at the picture
  assert.ok(await touchPage.evaluate(() => document.activeElement.id !== 'name'), 'the keyboard folds away');
  await touchPage.tap('#name');
  await touchPage.keyboard.press('Enter');
  await waitForScreen('menu', 1, 20000, touchPage);
  await touchPage.tap('#esc');
  await touchPage.tap('#esc');
  assert.equal(await waitForExit(30000, touchPage), 0);

  await touchPage.tap('#menu'); // the bar's buttons, in front of the picture
  const [download] = await Promise.all([touchPage.waitForEvent('download'), touchPage.tap('#save-recording')]);
  assert.ok(await touchPage.locator('#save-recording').isHidden(), 'the menu closes with its action');
  const verdict = spawnSync(nativeProgram, ['--verify', await download.path()], {encoding: 'utf8'});
  assert.equal(verdict.status, 0, verdict.stdout + verdict.stderr);
  const game = JSON.parse(verdict.stdout);
  assert.equal(game.rank, 1, 'the game has a row of its own');
  assert.equal(game.name, 'ANNA L');
  assert.deepEqual(phoneErrors, []);
});

await check('on a touch screen the joystick is chosen, calibrated and steered with the controls', async () => {
  phoneErrors.length = 0;
  await touchPage.goto(`${origin}/`);
  await waitForScreen('startup', 1, 20000, touchPage);
  await touchPage.waitForSelector('#screen:not([hidden])');
  assert.ok(await touchPage.locator('#stick').isHidden(), 'no stick before the joystick is chosen');
  await touchPage.tap('#choose-joystick'); // a short tap is a press the game sees
  await touchPage.waitForSelector('#stick:not([hidden])');
  await touchPage.waitForSelector('#fire:not([hidden])');
  assert.ok((await controlsBesideThePicture('the joystick')).height >= 0.95 * 390);
  assert.match(await touchPage.textContent('#help'), /Joystick/);
  await touchPage.waitForTimeout(300);
  // The calibration: full left, full right, then the button in the middle.
  await hold('#stick-left', 300);
  await hold('#stick-right', 300);
  await touchPage.tap('#fire-1');
  await waitForScreen('title', 1, 20000, touchPage);
  await touchPage.waitForTimeout(2500);
  await hold('#fire-2', 200); // the title left
  await waitForScreen('level', 1, 20000, touchPage);
  await touchPage.waitForTimeout(1000);
  const resting = (await lastFrameOn(touchPage)).steer;
  let held = null;
  await hold('#stick-right', 400, async () => {
    held = (await lastFrameOn(touchPage)).steer;
  });
  assert.ok(held > resting, `the stick's right side steers right: ${resting} to ${held}`);
  await touchPage.tap('#esc');
  await waitForScreen('result', 1, 20000, touchPage);
  assert.deepEqual(phoneErrors, []);
});

await check('once loaded the page starts without a network, and a new build replaces its cache', async () => {
  const visitor = await phoneBrowser.newContext({viewport: {width: 1024, height: 700}});
  const p = await visitor.newPage();
  const errors = [];
  p.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  p.on('pageerror', (e) => errors.push(String(e)));
  try {
    await p.goto(`${origin}/`);
    await waitForScreen('startup', 1, 20000, p);
    await p.waitForFunction(() => navigator.serviceWorker.controller !== null, null, {timeout: 10000});
    const built = fs.readFileSync(path.join(pageDir, 'sw.js'), 'utf8');
    const name = /const kCache = '([^']*)'/.exec(built)[1];
    assert.match(name, /^rotorflug-[0-9a-f]{16}$/, 'the cache is named by the build');
    assert.deepEqual(await p.evaluate(() => caches.keys()), [name]);
    const manifest = await p.evaluate(() =>
      fetch(document.querySelector('link[rel=manifest]').href).then((r) => r.json()),
    );
    assert.equal(manifest.name, 'Rotorflug');
    assert.equal(manifest.display, 'fullscreen');
    assert.equal(typeof manifest.id, 'string', 'the manifest names its id');
    for (const icon of manifest.icons) {
      const size = Number(icon.sizes.split('x')[0]);
      const png = readPng(path.join(pageDir, icon.src));
      assert.deepEqual([png.width, png.height], [size, size], icon.src);
      assert.ok(png.rgb.some((v) => v !== 0), `${icon.src} shows the helicopter`);
      if (!icon.purpose.split(' ').includes('maskable')) continue;
      // A mask may cut anything outside the circle of 80 % in the middle:
      // only the background lies there.
      const r = 0.4 * size;
      for (let y = 0; y < size; ++y) {
        for (let x = 0; x < size; ++x) {
          if (Math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) <= r) continue;
          const at = (y * size + x) * 3;
          const [cr, cg, cb] = [png.rgb[at], png.rgb[at + 1], png.rgb[at + 2]];
          assert.ok(cr === png.rgb[0] && cg === png.rgb[1] && cb === png.rgb[2], `${icon.src}: (${x}, ${y}) outside the safe zone`);
        }
      }
    }
    assert.ok(manifest.icons.some((i) => i.purpose.split(' ').includes('maskable')), 'a maskable icon');

    await visitor.setOffline(true);
    serverDown = true;
    try {
      await p.reload();
      await waitForScreen('startup', 1, 20000, p);
      await p.waitForSelector('#screen:not([hidden])');
      assert.equal(await p.evaluate(() => window.rotorflug.error), null);
    } finally {
      serverDown = false;
      await visitor.setOffline(false);
    }

    // Another build's worker keeps its files anew and drops the old ones.
    const next = 'rotorflug-0123456789abcdef';
    testFiles.set('/sw.js', built.replace(name, next));
    await p.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    await p.waitForFunction((n) => caches.keys().then((k) => k.join() === n), next, {timeout: 10000});
    // The page that runs goes on with its own build: its sound and its next
    // game load nothing of the new one.
    const later = [];
    p.on('request', (r) => {
      if (/\/(rotorflug\.js|rotorflug\.wasm|sound-worklet\.js)$/.test(new URL(r.url()).pathname)) later.push(r.url());
    });
    await p.keyboard.press('Escape'); // the sound starts, and the prompt ends the program
    await p.waitForFunction(() => window.rotorflug.sound === 'running', null, {timeout: 5000});
    assert.equal(await waitForExit(10000, p), 0);
    await p.click('#new-game');
    await waitForScreen('startup', 1, 20000, p);
    assert.deepEqual(later, [], 'files loaded after another build took the cache');
    assert.deepEqual(errors, []);
  } finally {
    testFiles.delete('/sw.js');
    await visitor.close();
  }
});

// ------------------------------------------------------------------ the world board

// rotorflug-board of the native build serves the page, replays what is sent
// to it and lists it. It answers a submission before its replay is done
// (--answer-seconds 0), so the page has to ask again until it is.
const boardProgram = args[3] ?? path.join(path.dirname(nativeProgram), 'rotorflug-board');

async function startBoard(extra) {
  if (!fs.existsSync(boardProgram)) {
    throw new Error(`the board server ${boardProgram} is missing (a build with -DROTORFLUG_BOARD=ON has it)`);
  }
  const data = fs.mkdtempSync(path.join(work, 'board-'));
  const child = spawn(boardProgram, ['--data', data, '--port', '0', '--page', pageDir, ...extra], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let errors = '';
  child.stderr.on('data', (d) => (errors += d));
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve(code ?? signal)));
  const orphan = () => child.kill('SIGKILL'); // never left behind, whatever ends this test
  process.once('exit', orphan);
  exited.then(() => process.off('exit', orphan));
  const stop = async () => {
    child.kill('SIGTERM');
    const how = await Promise.race([exited, new Promise((resolve) => setTimeout(() => resolve(null), 10000))]);
    if (how !== null) return how;
    child.kill('SIGKILL');
    return exited;
  };
  try {
    const boardOrigin = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the board did not start within 20 s')), 20000);
      let out = '';
      child.stdout.on('data', (d) => {
        out += d;
        const m = /listening on (http:\/\/127\.0\.0\.1:\d+)\//.exec(out);
        if (m) resolve(m[1]);
      });
      exited.then((how) => reject(new Error(`the board ended (${how}): ${errors}`)));
      exited.finally(() => clearTimeout(timer));
    });
    return {origin: boardOrigin, stop};
  } catch (e) {
    await stop();
    throw e;
  }
}

function errorsOf(p) {
  const errors = [];
  p.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  p.on('pageerror', (e) => errors.push(String(e)));
  return errors;
}

const screensOf = async (p) =>
  (await p.evaluate(() => window.rotorflug.trace)).filter((l) => l.includes('"event":"screen"'));
const boardMessage = (p) => p.evaluate(() => document.getElementById('board-message').textContent);
const kNoBoard = 'Keine Bestenliste erreichbar';
const boardName = '<i>Jörg'; // a name is text, whatever it holds

let board = null;
let boardProblem = null;
try {
  board = await startBoard(['--answer-seconds', '0']);
} catch (e) {
  boardProblem = e;
}

await check("a game on the board's page is sent, ranked, listed and played back from there", async () => {
  assert.ok(board, String(boardProblem));
  const visitor = await phoneBrowser.newContext({viewport: {width: 1280, height: 800}});
  const p = await visitor.newPage();
  const errors = errorsOf(p);
  try {
    await p.goto(`${board.origin}/`);
    await p.evaluate((b64) => localStorage.setItem('rotorflug/l.dat', b64), tableBytes(seed).toString('base64'));
    await p.reload();
    await playShortGame(boardName, p);
    const played = await screensOf(p);
    const score = JSON.parse(played.find((l) => l.includes('"name":"highscore"'))).score;
    assert.ok(score > 0, `the game scored ${score}`);

    await p.evaluate(() => {
      const status = document.getElementById('status');
      window.statusSeen = [];
      new MutationObserver(() => window.statusSeen.push(status.textContent)).observe(status, {
        childList: true,
        characterData: true,
        subtree: true,
      });
    });
    await p.click('#submit-game');
    await p.waitForFunction(() => !/^Wird (eingereicht|geprüft) …$/.test(document.getElementById('status').textContent), null, {
      timeout: 90000,
    });
    const points = `${score} ${score === 1 ? 'Punkt' : 'Punkte'}`;
    assert.equal(await p.textContent('#status'), `Weltbestenliste: Platz 1 von 1 – ${points}, ${boardName}`);
    assert.ok((await p.evaluate(() => window.statusSeen)).includes('Wird geprüft …'), 'the page waited for the replay');
    assert.ok(await p.locator('#submit-game').isDisabled(), 'a game is sent once');

    await p.click('#board-open');
    await p.waitForSelector('#board-rows tr');
    const rows = () =>
      p.$$eval('#board-rows tr', (trs) =>
        trs.map((tr) => ({
          own: tr.classList.contains('own'),
          cells: Array.from(tr.cells, (c) => c.textContent),
          markup: tr.querySelector('.name').children.length,
        })),
      );
    assert.deepEqual(await rows(), [{own: true, cells: ['1', boardName, String(score), '0', 'nein', 'Ansehen'], markup: 0}]);
    for (const [list, count] of [['joystick', 0], ['autopilot', 0], ['mouse', 1]]) {
      await p.click(`#board-lists [data-list=${list}]`);
      await p.waitForFunction(() => document.getElementById('board-message').textContent !== 'Wird geladen …');
      assert.equal((await rows()).length, count, list);
      assert.equal(await boardMessage(p), count ? '' : 'Noch keine Spiele in dieser Liste.', list);
    }

    const runs = await p.evaluate(() => window.rotorflug.runs);
    await p.click('#board-rows button');
    await p.waitForFunction((n) => window.rotorflug.runs === n + 1, runs, {timeout: 10000});
    assert.ok(await p.locator('#board').isHidden(), 'the board makes way for the game');
    assert.equal(await p.textContent('#status'), `Aufnahme: Platz 1 der Weltbestenliste, ${boardName} · „Übernehmen“: selbst weiterspielen`);
    assert.equal(await waitForExit(60000, p), 0);
    assert.deepEqual(await screensOf(p), played, 'the game as it was played');
    // The page's worker kept none of the board's answers.
    // Once the worker is active it has kept the page; a busy machine may delay that.
    assert.ok(
      await p.evaluate(() =>
        Promise.race([
          navigator.serviceWorker.ready.then(() => true),
          new Promise((resolve) => setTimeout(() => resolve(false), 30000)),
        ]),
      ),
      'the worker is active',
    );
    const kept = await p.evaluate(async () => {
      const urls = [];
      for (const name of await caches.keys()) urls.push(...(await (await caches.open(name)).keys()).map((r) => r.url));
      return urls.map((u) => new URL(u).pathname);
    });
    assert.ok(kept.includes('/page.js'), `the page is kept: ${kept}`);
    assert.deepEqual(kept.filter((u) => u.startsWith('/api/') || u === '/healthz'), []);
    assert.deepEqual(errors, []);
  } finally {
    await visitor.close();
  }
});

await check('a page without a board says so, pauses behind it, and finds one given with ?board=', async () => {
  assert.ok(board, String(boardProblem));
  const visitor = await phoneBrowser.newContext({viewport: {width: 1280, height: 800}});
  const p = await visitor.newPage();
  const errors = errorsOf(p);
  const opened = async () => {
    await p.click('#board-open');
    await p.waitForFunction(() => document.getElementById('board-message').textContent !== 'Wird geladen …');
    return boardMessage(p);
  };
  try {
    await p.goto(`${origin}/`);
    await waitForScreen('startup', 1, 20000, p);
    assert.equal(await opened(), kNoBoard);
    assert.ok(await p.evaluate(() => document.getElementById('board-elsewhere').open), 'the address is asked for');
    await p.waitForFunction(() => window.rotorflug.trace.some((l) => l.includes('"event":"pause"')), null, {timeout: 10000});
    await p.keyboard.press('Escape');
    assert.ok(await p.locator('#board').isHidden(), 'Esc closes the board');
    await p.waitForFunction(() => window.rotorflug.trace.some((l) => l.includes('"event":"resume"')), null, {timeout: 10000});
    await p.locator('#screen').click(); // the game goes on: the mouse, the handling, the title
    await p.waitForTimeout(500);
    await p.locator('#screen').click();
    await waitForScreen('title', 1, 20000, p);

    await p.goto(`${origin}/?board=${encodeURIComponent(board.origin)}`);
    await waitForScreen('startup', 1, 20000, p);
    assert.notEqual(await opened(), kNoBoard);
    assert.equal(await p.inputValue('#board-url'), board.origin);
    await p.goto(`${origin}/`); // remembered
    await waitForScreen('startup', 1, 20000, p);
    assert.notEqual(await opened(), kNoBoard);
    await p.fill('#board-url', '');
    await p.click('#board-address button');
    await p.waitForFunction((m) => document.getElementById('board-message').textContent === m, kNoBoard, {timeout: 10000});
    assert.equal(await p.evaluate(() => localStorage.getItem('rotorflug.board')), null);
    assert.deepEqual(errors, []);
  } finally {
    await visitor.close();
  }
});

// ------------------------------------------------------------------ the page as players use it

const storedRows = async (on) =>
  tableRows(Buffer.from((await on.evaluate(() => localStorage.getItem('rotorflug/l.dat'))) || '', 'base64'));

await check('after the end Neues Spiel starts a fresh game, and the table is kept', async () => {
  await page.goto(`${origin}/test/blank.html`);
  await page.evaluate((b64) => localStorage.setItem('rotorflug/l.dat', b64), tableBytes(seed).toString('base64'));
  consoleErrors.length = 0;
  await gotoWithRealFocus(`${origin}/`);
  await waitForScreen('startup');
  const runs = await page.evaluate(() => window.rotorflug.runs);
  await page.keyboard.press('Escape'); // the prompt ends the program
  assert.equal(await waitForExit(), 0);
  await page.waitForSelector('#new-game:not([hidden])');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'new-game', 'the button has the focus');
  await page.keyboard.press('Enter');
  await page.waitForFunction((n) => window.rotorflug.runs === n + 1, runs, {timeout: 10000});
  await waitForScreen('startup');
  assert.ok(await page.locator('#new-game').isHidden());
  assert.equal(await page.evaluate(() => window.rotorflug.exitCode), null);
  assert.deepEqual(await storedRows(page), seed);
  // On the phone Esc at the prompt asks first; a second tap ends the program.
  phoneErrors.length = 0;
  await touchPage.goto(`${origin}/`);
  await waitForScreen('startup', 1, 20000, touchPage);
  await touchPage.waitForSelector('#screen:not([hidden])');
  await touchPage.tap('#esc');
  await touchPage.waitForTimeout(1000);
  assert.equal(await touchPage.evaluate(() => window.rotorflug.exitCode), null, 'one slip ends nothing');
  assert.equal(await touchPage.locator('#esc').textContent(), 'Beenden?');
  await touchPage.tap('#esc');
  assert.equal(await waitForExit(10000, touchPage), 0);
  await touchPage.tap('#new-game');
  await waitForScreen('startup', 1, 20000, touchPage);
  assert.deepEqual(consoleErrors, []);
  assert.deepEqual(phoneErrors, []);
});

// Two tabs of one browser, each at the name entry of a game; the first
// enters its name, then the second: the table keeps both.
await check('two tabs of the browser keep both their entries in the one table', async () => {
  await page.goto(`${origin}/test/blank.html`);
  await page.evaluate((b64) => localStorage.setItem('rotorflug/l.dat', b64), tableBytes(seed).toString('base64'));
  const second = await context.newPage();
  const errors = [];
  second.on('pageerror', (e) => errors.push(String(e)));
  try {
    const toTheName = async (on) => {
      await on.bringToFront();
      await on.goto(`${origin}/?nopause`);
      await waitForScreen('startup', 1, 20000, on);
      await on.waitForSelector('#screen:not([hidden])');
      const canvas = on.locator('#screen');
      await on.waitForTimeout(300);
      await canvas.click();
      await on.waitForTimeout(500);
      await canvas.click();
      await waitForScreen('title', 1, 20000, on);
      await on.waitForTimeout(2500);
      await canvas.click();
      await waitForScreen('level', 1, 20000, on);
      await on.waitForTimeout(3000);
      await on.keyboard.press('Escape');
      await waitForScreen('result', 1, 20000, on);
      await on.waitForTimeout(300);
      await on.keyboard.press('Enter');
      await waitForScreen('highscore', 1, 20000, on);
      await on.waitForTimeout(500);
    };
    await toTheName(page);
    await typeText('AAA', page);
    await toTheName(second);
    await typeText('BBB', second);
    for (const on of [page, second]) {
      await on.bringToFront();
      await on.keyboard.press('Enter');
      await waitForScreen('menu', 1, 20000, on);
      await on.waitForTimeout(300);
    }
    const names = (await storedRows(page)).map(([name]) => name);
    assert.ok(names.includes('AAA') && names.includes('BBB'), `the table is ${names.join(', ')}`);
    assert.deepEqual(errors, []);
  } finally {
    await second.close();
  }
});

// One picture a display refresh: none of play's is overwritten unseen.
await check('every picture of play reaches the display', async () => {
  consoleErrors.length = 0;
  await gotoWithRealFocus(`${origin}/?nopause&script=test/to-the-table.txt`);
  await waitForScreen('result', 1, 30000);
  const {pictures, frames} = await page.evaluate(() => {
    let screen = null;
    let frames = 0;
    for (const line of window.rotorflug.trace) {
      const e = JSON.parse(line);
      if (e.event === 'screen') screen = e.name;
      else if (e.event === 'frame' && screen === 'level') ++frames;
    }
    return {pictures: window.rotorflug.pictures, frames};
  });
  const play = pictures.level;
  assert.ok(play && frames > 100, `play lasted ${frames} frames`);
  assert.ok(play.presented >= frames, `${play.presented} pictures of play for ${frames} frames`);
  assert.equal(play.dropped, 0, `pictures of play never shown: ${JSON.stringify(play)}`);
  assert.deepEqual(consoleErrors, []);
});

await check("the page's controls are reached from the keyboard, and the status is announced", async () => {
  consoleErrors.length = 0;
  await gotoWithRealFocus(`${origin}/`);
  await waitForScreen('startup');
  await page.waitForSelector('#screen:not([hidden])');
  assert.equal(await page.getAttribute('#status', 'aria-live'), 'polite');
  assert.ok((await page.getAttribute('#screen', 'aria-label')).startsWith('Rotorflug'));
  // Tab leads through the page's buttons; the game sees none of it.
  const reached = [];
  for (let i = 0; i < 12 && !reached.includes('save-recording'); ++i) {
    await page.keyboard.press('Tab');
    reached.push(await page.evaluate(() => document.activeElement.id));
  }
  assert.ok(reached.includes('replay') && reached.includes('save-recording'), `Tab reached ${reached.join(', ')}`);
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
  assert.match(fs.readFileSync(await download.path(), 'utf8'), /^#: format 1$/m);
  for (let i = 0; i < 12 && (await page.evaluate(() => document.activeElement.id)) !== 'fullscreen'; ++i) {
    await page.keyboard.press('Tab');
  }
  assert.equal(await page.evaluate(() => document.activeElement.id), 'fullscreen');
  // Esc gives the keys back to the game: Left Ctrl then chooses the joystick.
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.rotorflug.exitCode), null, 'Esc on a button ends nothing');
  await page.keyboard.down('ControlLeft');
  await page.waitForTimeout(200);
  await page.keyboard.up('ControlLeft');
  await page.waitForFunction(() => /: Joystick · Esc/.test(document.getElementById('help').textContent), null, {timeout: 5000});
  const recording = await page.evaluate(() => window.rotorflug.trace.join('\n'));
  assert.equal(await page.evaluate(() => window.rotorflug.exitCode), null);
  assert.ok(!/"key":"Tab"/.test(recording));
  assert.deepEqual(consoleErrors, []);
});

await check('mute and volume are kept in the browser', async () => {
  await gotoWithRealFocus(`${origin}/`);
  await waitForScreen('startup');
  await page.click('#mute');
  assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'true');
  await page.locator('#volume').fill('40');
  assert.equal(await page.textContent('#status'), 'Lautstärke 40 %', 'the status line notes it');
  await page.reload();
  await waitForScreen('startup');
  assert.equal(await page.locator('#volume').inputValue(), '40');
  assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'false', 'a volume set turns the sound on');
  await page.click('#mute');
  await page.reload();
  await waitForScreen('startup');
  assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'true');
  await page.click('#mute');
});

// Files opened on the page while a game runs: a bad one says why, naming the
// file, and leaves the game alone; a replay can be taken over.
await check('a bad recording leaves the game alone, and a replay can be taken over', async () => {
  consoleErrors.length = 0;
  await gotoWithRealFocus(`${origin}/`);
  await waitForScreen('startup');
  const runs = await page.evaluate(() => window.rotorflug.runs);
  const open = async (name, text) => {
    const file = path.join(work, name);
    fs.writeFileSync(file, text);
    await page.setInputFiles('#replay-file', file);
  };
  const bad = [
    {name: 'nul.txt', text: '100 key Enter\n# a\0b\n', says: /^„nul\.txt“ ist keine Aufnahme: Zeile 2 /},
    {name: 'bad.txt', text: '100 click\n200 jump\n', says: /^„bad\.txt“ ist keine abspielbare Aufnahme: Zeile 2 /},
    {name: 'huge-level.txt', text: '#: format 1\n#: level 1 data !!\n', says: /^„huge-level\.txt“/},
  ];
  for (const {name, text, says} of bad) {
    await open(name, text);
    await page.waitForFunction((n) => document.getElementById('status').textContent.includes(n), name, {timeout: 10000});
    assert.match(await page.textContent('#status'), says);
    assert.equal(await page.evaluate(() => window.rotorflug.runs), runs, `${name} left the game as it was`);
  }
  assert.equal(await page.evaluate(() => window.rotorflug.exitCode), null);
  await page.waitForTimeout(500);
  const frames = await page.evaluate(() => window.rotorflug.trace.length);
  // A replay whose input goes on for ten minutes: the player takes over.
  await page.goto(`${origin}/`);
  await waitForScreen('startup');
  const before = await page.evaluate(() => window.rotorflug.runs);
  const far = '100 click\n600000 click\n';
  await open('far.txt', far);
  await page.waitForFunction((n) => window.rotorflug.runs === n + 1, before, {timeout: 10000});
  await page.waitForSelector('#take-over:not([hidden])');
  await page.waitForTimeout(700); // the recording's click chose the mouse
  await page.click('#take-over');
  await page.locator('#screen').click(); // the handling, by the player
  await waitForScreen('title', 1, 10000);
  assert.ok(await page.locator('#take-over').isHidden());
  assert.equal(await page.evaluate(() => window.rotorflug.exitCode), null);
  // Or a fresh game in its place.
  await open('far.txt', far);
  await page.waitForFunction((n) => window.rotorflug.runs === n + 2, before, {timeout: 10000});
  await page.click('#new-game-bar');
  await page.waitForFunction((n) => window.rotorflug.runs === n + 3, before, {timeout: 10000});
  await waitForScreen('startup');
  assert.ok(await page.locator('#take-over').isHidden());
  assert.ok(frames > 0);
  assert.deepEqual(consoleErrors, []);
});

await check('English chosen on the page starts the next game in it, and is kept', async () => {
  const prompts = {};
  for (const language of ['de', 'en']) {
    const native = runNative(`prompt-${language}`, '', {screenshots: {'prompt.png': 1000}, maxTime: 2, language});
    assert.equal(native.code, 124, native.stderr);
    prompts[language] = native.pictures['prompt.png'];
  }
  assert.ok(compare(prompts.en, [[prompts.de]]), 'the English prompt is not the German one');
  const startAnew = async () => {
    await page.reload();
    await syncOn('startup');
  };
  consoleErrors.length = 0;
  await gotoWithRealFocus(`${origin}/`);
  await syncOn('startup');
  assert.equal(await page.inputValue('#language'), 'de', 'German is the default');
  await expectShown('prompt-de', prompts.de, clock.now() + 10000);
  assert.ok(await page.locator('#new-game-bar').isHidden());

  await page.selectOption('#language', 'en');
  await page.waitForSelector('#new-game-bar:not([hidden])');
  assert.equal(await page.textContent('#new-game-bar'), 'New game');
  assert.equal(await page.evaluate(() => window.rotorflug.runs), 1);
  await expectShown('prompt-de-under-way', prompts.de, clock.now() + 10000);
  await page.click('#new-game-bar');
  await page.waitForFunction(() => window.rotorflug.runs === 2, null, {timeout: 10000});
  await syncOn('startup');
  await expectShown('prompt-en', prompts.en, clock.now() + 10000);
  assert.ok(await page.locator('#new-game-bar').isHidden());
  assert.equal(await page.textContent('#help'), 'Click the picture: mouse · Left Ctrl: joystick · Tab: to the buttons');
  assert.equal(await page.getAttribute('#replay', 'title'), 'Play a recording (--record); also by dropping it onto the page');

  await startAnew();
  assert.equal(await page.inputValue('#language'), 'en', 'the choice outlives a reload');
  assert.equal(await page.getAttribute('html', 'lang'), 'en');
  await expectShown('prompt-en-reloaded', prompts.en, clock.now() + 10000);
  // German again, for whatever comes after.
  await page.selectOption('#language', 'de');
  await startAnew();
  await expectShown('prompt-de-again', prompts.de, clock.now() + 10000);
  assert.equal(await page.textContent('#help'), 'Klick ins Bild: Maus · Strg links: Joystick · Tab: zu den Knöpfen');
  assert.deepEqual(consoleErrors, []);

  // In a window of a laptop's size the bar wraps once it has the offer and
  // its note: the picture keeps to the room left to it (looked at while the
  // note is still there).
  const laptop = await phoneBrowser.newContext({viewport: {width: 1280, height: 800}});
  const small = await laptop.newPage();
  await small.goto(`${origin}/`);
  await small.waitForFunction(() => window.rotorflug && window.rotorflug.runs === 1);
  await small.selectOption('#language', 'en');
  await small.waitForSelector('#new-game-bar:not([hidden])');
  const fits = await small.evaluate(
    () =>
      new Promise((resolve) =>
        requestAnimationFrame(() =>
          requestAnimationFrame(() => {
            const c = document.querySelector('#screen').getBoundingClientRect();
            const s = document.querySelector('#stage').getBoundingClientRect();
            resolve(c.height > 0 && c.top >= s.top - 0.5 && c.bottom <= s.bottom + 0.5);
          }),
        ),
      ),
  );
  assert.ok(fits, 'the picture reaches out of its place once the bar has grown');
  // The page's own lines follow the choice too: a refusal in English.
  const badFile = path.join(work, 'bad-en.txt');
  fs.writeFileSync(badFile, '100 click\n200 jump\n');
  await small.setInputFiles('#replay-file', badFile);
  await small.waitForFunction(() => document.getElementById('status').textContent.includes('bad-en.txt'), null, {
    timeout: 10000,
  });
  assert.match(await small.textContent('#status'), /^“bad-en\.txt” is no recording that plays: line 2 is faulty\.$/);
  await laptop.close();
});

if (board) await board.stop();

await phone.close();
await phoneBrowser.close();
await context.close();
server.close();
if (!failed) fs.rmSync(work, {recursive: true, force: true});
console.log(`webtest: ${((Date.now() - started) / 1000).toFixed(1)} s`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
