// The page in a real browser: phonesim serve on a free loopback port, Debian's chromium driven
// by playwright-core. Keys from the keyboard and the mouse, an applet that buzzes, a settings
// file edited, the sleep screen, a screenshot, and how long a key takes to reach the display
// (from the key going down in the page to its frame drawn).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { accessSync, constants, cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const PHONESIM = process.env.PHONESIM;
const EXAMPLES = process.env.EXAMPLE_FOLDER22;
const EXTRA_APPLETS = process.env.EXTRA_APPLETS;  // a folder with a sixth applet and its catalogue
const OUT = process.env.SHOT_DIR || tmpdir();

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch { /* not here */ }
    }
  }
  throw new Error('chromium is not installed: run scripts/install-deps.sh (or set CHROMIUM)');
}

let serve, address, origin, folder22, browser, page;

// phonesim serve on a free port with a copy of the example folder 22; its address once it says it.
async function launchServe(extraArgs = []) {
  const folder = mkdtempSync(path.join(tmpdir(), 'page-test-'));
  cpSync(EXAMPLES, folder, { recursive: true });
  const child = spawn(PHONESIM, ['serve', '--port', '0', '--folder22', folder, ...extraArgs],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (data) => {
      text += data;
      const found = /http:\/\/\S+\?token=[0-9a-f]+/.exec(text);
      if (found) resolve(found[0]);
    });
    child.on('exit', (code) => reject(new Error(`phonesim serve ended with ${code}`)));
  });
  return { child, folder, url };
}

async function startServe() {
  ({ child: serve, folder: folder22, url: address } = await launchServe());
  origin = new URL(address).origin;
}

// The phone's state as the page's cookie fetches it.
const phoneState = () => page.evaluate(async () => (await fetch('/api/state')).json());
const frameSeq = () => page.evaluate(() => window.phoneProbe.lastSeq);
const nextFrame = (after) => page.waitForFunction((seq) => window.phoneProbe.lastSeq > seq, after, { timeout: 3000 });

async function waitForState(check, what) {
  for (let i = 0; i < 100; i++) {
    if (check(await phoneState())) return;
    await page.waitForTimeout(30);
  }
  assert.fail(`the phone never got ${what}`);
}

before(async () => {
  assert.ok(PHONESIM, 'PHONESIM names the phonesim program');
  await startServe();
  browser = await chromium.launch({ executablePath: chromiumPath() });
  page = await browser.newPage({ viewport: { width: 1600, height: 1050 }, acceptDownloads: true });
  page.on('pageerror', (error) => { throw error; });
});

after(async () => {
  await browser?.close();
  serve?.kill('SIGTERM');
  if (folder22) rmSync(folder22, { recursive: true, force: true });
});

test('without its token the page says so and the API refuses', async () => {
  const stranger = await browser.newPage();
  await stranger.goto(`${origin}/`);
  await stranger.waitForSelector('#banner:not([hidden])');
  assert.match(await stranger.textContent('#banner'), /token/);
  assert.equal(await stranger.evaluate(async () => (await fetch('/api/state')).status), 403);
  await stranger.close();
});

// Times are measured and reported (key-to-frame.json beside the screenshots), not asserted: a
// test that fails on a busy machine would say nothing about the page.
test('the page opens with its token and shows the standby screen', async (t) => {
  const opened = Date.now();
  await page.goto(address);
  await page.waitForFunction(() => window.phoneProbe.frames > 0);
  t.diagnostic(`first frame ${Date.now() - opened} ms after opening the address`);
  assert.equal(new URL(page.url()).search, '', 'the token left the address bar for a cookie');
  await page.waitForSelector('#connection.live');
  assert.equal(await page.textContent('#screen-mode'), 'standby');
});

test('the keyboard presses and holds keys, each press reaching the display', async (t) => {
  await page.click('#display');
  let seq = await frameSeq();
  await page.keyboard.press('Escape');                 // the on/off key opens the power menu
  await nextFrame(seq);
  await waitForState((s) => s.powerMenu, 'its power menu');

  const latencies = [];
  for (let i = 0; i < 12; i++) {
    seq = await frameSeq();
    await page.keyboard.press(i % 2 ? 'ArrowUp' : 'ArrowDown');
    await nextFrame(seq);
    latencies.push(await page.evaluate(() => window.phoneProbe.lastFrameAt - window.phoneProbe.lastKeyAt));
  }
  latencies.sort((a, b) => a - b);
  const median = latencies[latencies.length >> 1], worst = latencies[latencies.length - 1];
  t.diagnostic(`key to frame: median ${median.toFixed(1)} ms, worst ${worst.toFixed(1)} ms over ${latencies.length} presses`);
  writeFileSync(path.join(OUT, 'key-to-frame.json'), JSON.stringify({ median, worst, latencies }));

  await page.keyboard.down('ArrowDown');                // held: the phone makes the repeats
  await page.waitForTimeout(1100);
  await page.keyboard.up('ArrowDown');
  await page.keyboard.press('Backspace');               // C closes the menu
  await waitForState((s) => !s.powerMenu, 'its power menu closed');
  const scenario = await page.evaluate(async () => (await fetch('/api/scenario')).text());
  const holds = [...scenario.matchAll(/\nhold DOWN (\d+)ms\n/g)].map((m) => Number(m[1]));
  assert.ok(holds.some((ms) => ms >= 1000), `the held key is one hold line: ${holds}`);
});

test('the mouse clicks and holds keys on the keypad', async () => {
  let seq = await frameSeq();
  await page.click('.key[data-key="POWER"]');
  await nextFrame(seq);
  await waitForState((s) => s.powerMenu, 'its power menu from a click');
  seq = await frameSeq();
  await page.click('.key[data-key="DOWN"]');
  await nextFrame(seq);

  const ok = page.locator('.key[data-key="BACK"]');
  const box = await ok.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.waitForSelector('.key[data-key="BACK"].held');
  await page.waitForTimeout(900);
  await page.mouse.up();
  await waitForState((s) => !s.powerMenu, 'its power menu closed by the mouse');
  const scenario = await page.evaluate(async () => (await fetch('/api/scenario')).text());
  const holds = [...scenario.matchAll(/\nhold BACK (\d+)ms\n/g)].map((m) => Number(m[1]));
  assert.ok(holds.some((ms) => ms >= 900), `the key held with the mouse is one hold line: ${holds}`);
});

test('Buzzlet started from the page makes the vibrator indicator move', async () => {
  await page.click('.applet[data-applet="Buzzlet"]');
  await page.waitForSelector('.applet[data-applet="Buzzlet"].loaded');
  await page.click('#display');
  await page.keyboard.press('5');
  await page.waitForSelector('#vibrator-indicator.on', { timeout: 2000 });
  await page.waitForSelector('#phone.buzzing');
  await page.waitForSelector('#vibrator-indicator:not(.on)', { timeout: 2000 });
  assert.equal(await page.getAttribute('#vibrator-indicator', 'data-level'), '0');
  await page.click('.book:has(.book-name:text-is("Buzzlet")) button:text("Close")');
  await page.waitForSelector('.applet[data-applet="Buzzlet"]:not(.loaded)');
});

test('Noctavo.ini edited in the page is the sleep screen Noctavo draws', async () => {
  await page.click('#file-list li[data-name="Noctavo.ini"]');
  await page.waitForFunction(() => document.getElementById('file-text').value.includes('[CUSTOM_MSG]'));
  const text = await page.inputValue('#file-text');
  await page.fill('#file-text', text.replace(/\[CUSTOM_MSG\][^\n]*/, '[CUSTOM_MSG]Good~night'));
  await page.click('#file-save');
  await page.waitForSelector('#file-result.ok');
  assert.match(readFileSync(path.join(folder22, 'Noctavo.ini'), 'latin1'), /\[CUSTOM_MSG\]Good~night/);

  await page.click('.applet[data-applet="Noctavo"]');
  await page.waitForSelector('.applet[data-applet="Noctavo"].loaded');
  const seq = await frameSeq();
  await page.click('button[data-command="screensaver"]');
  await nextFrame(seq);
  await waitForState((s) => s.screensaver, 'its screensaver');
  await page.waitForSelector('#screen-mode.on');
  await page.selectOption('#trace-module', 'Noctavo');
  await page.waitForFunction(() => document.getElementById('trace').textContent.includes('"Good'), null, { timeout: 3000 });
  await page.screenshot({ path: path.join(OUT, 'page.png') });
});

test('the screenshot button saves the display as a PNG', async () => {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#shot-button')]);
  assert.match(download.suggestedFilename(), /^phone-\d{8}-\d{6}\.png$/);
  const file = path.join(OUT, 'display.png');
  await download.saveAs(file);
  const png = readFileSync(file);
  assert.equal(png.subarray(1, 4).toString(), 'PNG');
  assert.equal(png.readUInt32BE(16), 240);
  assert.equal(png.readUInt32BE(20), 320);
});

test('the scenario of the session downloads with everything done', async () => {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#scenario-link')]);
  assert.equal(download.suggestedFilename(), 'session.scn');
  const file = path.join(OUT, 'session.scn');
  await download.saveAs(file);
  const scenario = readFileSync(file, 'utf8');
  for (const line of ['start Buzzlet', 'terminate "Buzzlet"', 'start Noctavo', 'screensaver', 'power short'])
    assert.ok(scenario.includes(`\n${line}\n`), `the scenario has ${line}`);
  assert.match(scenario, /\nfile Noctavo\.ini <<END\n(.|\n)*Good~night/);
});

test('each applet card says how to use it, and a running applet without a book is marked', async () => {
  assert.match(await page.textContent('.applet[data-applet="Grinzap"] .howto'), /press \*/);
  assert.match(await page.textContent('.applet[data-applet="Lumora"] .howto'), /player/);
  await page.click('.applet[data-applet="Grinzap"]');
  await page.waitForSelector('.applet[data-applet="Grinzap"].loaded .running', { state: 'visible' });
  const state = await phoneState();
  assert.ok(state.modules.includes('Grinzap'));
  assert.ok(!state.sessions.some((s) => s.books.some((b) => b.module === 'Grinzap')), 'Grinzap runs without a book');
  await page.click('#display');
  await page.keyboard.press('Backspace');               // C: Grinzap's EXIT unloads it
  await page.waitForSelector('.applet[data-applet="Grinzap"]:not(.loaded)');
});

test('an applet added with one build line shows in the list with its how-to, and starts', async () => {
  assert.ok(EXTRA_APPLETS, 'EXTRA_APPLETS names the folder of the sixth applet');
  const other = await launchServe(['--applets', EXTRA_APPLETS]);
  const sixth = await browser.newPage();
  try {
    await sixth.goto(other.url);
    await sixth.waitForSelector('.applet[data-applet="Greetlet"]');
    assert.match(await sixth.textContent('.applet[data-applet="Greetlet"] .about'), /Says hello/);
    assert.match(await sixth.textContent('.applet[data-applet="Greetlet"] .howto'), /greets you/);
    await sixth.click('.applet[data-applet="Greetlet"]');
    await sixth.waitForFunction(() => document.getElementById('boxes').textContent.includes('says hello'));
  } finally {
    await sixth.close();
    other.child.kill('SIGTERM');
    rmSync(other.folder, { recursive: true, force: true });
  }
});
