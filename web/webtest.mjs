// The page in a real browser (Debian's Chromium through playwright-core):
//
// 1. A game played with the browser's own input: the mouse chosen with a click
//    at the start-up prompt, the handling with another, the title left, the
//    game given up with Esc, a name typed into the high-score table (with an
//    umlaut), EXIT. The table goes to the browser's storage.
// 2. The page loaded again with a script: the start-up prompt, the handling
//    prompt, the title, the level and the high-score table at the same virtual
//    times as a headless run of the native program with the same script and
//    the stored l.dat; every screenshot the page takes from its canvas is the
//    headless host's PNG, pixel for pixel, and the table shows the name.
//
// Nothing may be logged as an error on the console in either load.
//
// usage: node webtest.mjs PAGE_DIR NATIVE_ROTORFLUG LEVEL_DIR
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {chromium} from 'playwright-core';

const args = process.argv.slice(2);
if (args.length !== 3) {
  console.error('usage: node webtest.mjs PAGE_DIR NATIVE_ROTORFLUG LEVEL_DIR');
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

// The headless host's screenshots: 8-bit RGB, not interlaced.
function readPng(file) {
  const data = fs.readFileSync(file);
  let offset = 8;
  let width = 0;
  let height = 0;
  const idat = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.toString('latin1', offset + 4, offset + 8);
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, `${file}: 8 bits per sample`);
      assert.equal(body[9], 2, `${file}: RGB`);
      assert.equal(body[12], 0, `${file}: not interlaced`);
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 3;
  const rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= 3 ? rgb[y * stride + i - 3] : 0;
      const b = y > 0 ? rgb[(y - 1) * stride + i] : 0;
      const c = i >= 3 && y > 0 ? rgb[(y - 1) * stride + i - 3] : 0;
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
      rgb[y * stride + i] = (line[i] + p) & 0xff;
    }
  }
  return {width, height, rgb};
}

// ------------------------------------------------------------------ server

const testFiles = new Map([['/test/blank.html', '<!doctype html><link rel="icon" href="data:,"><title>blank</title>']]);
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
};
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  const send = (body, name) => {
    res.writeHead(200, {'Content-Type': types[path.extname(name)] || 'application/octet-stream'});
    res.end(body);
  };
  if (testFiles.has(url.pathname)) return send(testFiles.get(url.pathname), url.pathname);
  const file = path.join(pageDir, url.pathname === '/' ? 'index.html' : path.normalize(url.pathname));
  if (!file.startsWith(pageDir + path.sep)) {
    res.writeHead(403);
    return res.end();
  }
  fs.readFile(file, (err, body) => {
    if (err) {
      res.writeHead(404);
      return res.end();
    }
    send(body, file);
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

// ------------------------------------------------------------------ browser

const context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
  executablePath: '/usr/bin/chromium',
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

async function check(name, body) {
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

async function waitForScreen(name, count = 1, timeout = 20000) {
  await page.waitForFunction(
    ([n, c]) => window.rotorflug.trace.filter((l) => l.includes(`"name":"${n}"`)).length >= c,
    [name, count],
    {timeout},
  );
}

async function waitForExit(timeout = 30000) {
  await page.waitForFunction(() => window.rotorflug.exitCode !== null, null, {timeout});
  return page.evaluate(() => window.rotorflug.exitCode);
}

// A character typed as a keyboard with that key sends it (no US layout needed).
async function typeText(text) {
  const cdp = await context.newCDPSession(page);
  for (const ch of Array.from(text)) {
    await cdp.send('Input.dispatchKeyEvent', {type: 'keyDown', key: ch, text: ch, unmodifiedText: ch});
    await cdp.send('Input.dispatchKeyEvent', {type: 'keyUp', key: ch});
    await page.waitForTimeout(150);
  }
  await cdp.detach();
}

const seed = [['Anton', 0], ['Berta', 0], ['Cäsar', 0], ['Dora', 0], ['Emil', 0]];
const playerName = 'Jörg';
let storedTable = null;

await check('a game played with mouse and keyboard keeps its high score in the browser', async () => {
  await page.goto(`${origin}/test/blank.html`);
  await page.evaluate((b64) => localStorage.setItem('rotorflug/l.dat', b64), tableBytes(seed).toString('base64'));
  await page.goto(`${origin}/`);
  await waitForScreen('startup');
  await page.waitForSelector('#screen:not([hidden])');
  const canvas = page.locator('#screen');
  await page.waitForTimeout(300);
  await canvas.click({delay: 100}); // the start-up prompt: the mouse
  await page.waitForTimeout(500);
  await canvas.click({delay: 100}); // the handling
  await waitForScreen('title');
  await page.waitForTimeout(2500);
  await canvas.click({delay: 100}); // the title left
  await waitForScreen('level');
  await page.waitForTimeout(4000); // a few points for the distance flown
  await page.keyboard.press('Escape'); // given up
  await waitForScreen('result');
  await page.waitForTimeout(300);
  await page.keyboard.press('Enter');
  await waitForScreen('highscore');
  await page.waitForTimeout(500);
  await typeText(playerName);
  await page.keyboard.press('Enter');
  await waitForScreen('menu');
  await page.waitForTimeout(300);
  await page.keyboard.press('Escape'); // EXIT
  assert.equal(await waitForExit(), 0);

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
});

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

await context.close();
server.close();
if (!failed) fs.rmSync(work, {recursive: true, force: true});
console.log(`webtest: ${((Date.now() - started) / 1000).toFixed(1)} s`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
