// The page in a real browser: phonesim serve on a free loopback port, Debian's chromium driven
// by playwright-core. Keys from the keyboard and the mouse, an applet that buzzes, a settings
// file edited, the sleep screen, a screenshot, and how long a key takes to reach the display
// (from the key going down in the page to its frame drawn); then what keeps a day's use safe:
// keys after other controls, the editor asking before it loses anything, a fault shown, the
// trace, the layout at three sizes, a GIF recorded, a restart, and the server going away.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { accessSync, constants, existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { launchServe } from './serve_process.mjs';

const PHONESIM = process.env.PHONESIM;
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

// The page's server; started again on its port, it keeps folder 22 and the token.
const TOKEN_FILE = path.join(tmpdir(), `page-test-${process.pid}.token`);
async function startServe(port = '0') {
  ({ child: serve, folder: folder22, url: address } = await launchServe(['--token-file', TOKEN_FILE], folder22, port));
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
  page.setDefaultTimeout(10000);  // a wait that never ends fails in seconds, well inside ctest's limit
});

after(async () => {
  await browser?.close();
  serve?.kill('SIGTERM');
  if (folder22) {
    rmSync(folder22, { recursive: true, force: true });
    rmSync(TOKEN_FILE, { force: true });
  }
});

const scenarioText = () => page.evaluate(async () => (await fetch('/api/scenario')).text());
const count = (text, pattern) => (text.match(pattern) || []).length;

// Clicks what starts a download and keeps the file as OUT/file: its suggested name and bytes.
async function downloaded(selector, file) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  await download.saveAs(path.join(OUT, file));
  return { name: download.suggestedFilename(), bytes: readFileSync(path.join(OUT, file)) };
}

// Answers the next dialog (accept or dismiss) and gives its message; a dialog that never comes
// fails the test instead of hanging it.
function answerDialog(accept) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no dialog came within 5 s')), 5000);
    page.once('dialog', async (dialog) => {
      clearTimeout(timer);
      const message = dialog.message();
      await (accept ? dialog.accept() : dialog.dismiss());
      resolve(message);
    });
  });
}

test('without its token the page says so and the API refuses', async () => {
  const context = await browser.newContext();
  const stranger = await context.newPage();
  await stranger.goto(`${origin}/`);
  await stranger.waitForSelector('#connection.no-token');
  assert.match(await stranger.textContent('#events-list'), /needs its token/);
  assert.equal(await stranger.evaluate(async () => (await fetch('/api/state')).status), 403);
  // Opening the printed address (in this tab or another) brings the page back by itself.
  const other = await context.newPage();
  await other.goto(address);
  await stranger.waitForSelector('#connection.live', { timeout: 8000 });
  await context.close();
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
  await page.keyboard.press('End');                    // the on/off key opens the power menu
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
  await page.waitForFunction(() => document.getElementById('file-result').textContent.startsWith('Saved'));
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
  const { name, bytes: png } = await downloaded('#shot-button', 'display.png');
  assert.match(name, /^phone-\d{8}-\d{6}\.png$/);
  assert.equal(png.subarray(1, 4).toString(), 'PNG');
  assert.equal(png.readUInt32BE(16), 240);
  assert.equal(png.readUInt32BE(20), 320);
});

test('the scenario of the session downloads with everything done', async () => {
  const { name, bytes } = await downloaded('#scenario-link', 'session.scn');
  assert.equal(name, 'session.scn');
  const scenario = bytes.toString('utf8');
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

const focusedId = () => page.evaluate(() => document.activeElement?.id || '');

test('the display takes the keys while it has the focus; elsewhere they do what they do on any page', async () => {
  await page.click('#display');
  await page.waitForSelector('#phone.keys-to-phone');
  assert.match(await page.textContent('#keys-state'), /Keys go to the phone/);
  await page.keyboard.press('End');                     // the power menu, to take the joystick
  await waitForState((s) => s.powerMenu, 'its power menu');
  await page.keyboard.press('Escape');                  // gives the keys back to the page
  await page.waitForSelector('#phone:not(.keys-to-phone)');
  assert.notEqual(await focusedId(), 'display');
  assert.equal((await phoneState()).powerMenu, true, 'Esc did not reach the phone');

  const before = await scenarioText();
  await page.focus('#cell-bytes-fold');                 // Enter on a fold opens it
  await page.keyboard.press('Enter');
  assert.equal(await page.$eval('#cell-bytes-fold', (s) => s.parentElement.open), true);
  await page.keyboard.press('Enter');
  await page.focus('#trace-pause');                     // Enter on a button presses it
  await page.keyboard.press('Enter');
  await page.waitForSelector('#trace-pause[aria-pressed="true"]');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#trace-pause[aria-pressed="false"]');
  await page.focus('#speed');
  await page.keyboard.press('5');
  await page.focus('#file-list li button');             // the files are reached with Tab and opened with Enter
  await page.keyboard.press('Enter');
  await page.waitForSelector('#file-list li.selected');
  const keyLines = (text) => count(text, /\n(hold|keyevent|power) /g);
  assert.equal(keyLines(await scenarioText()), keyLines(before), 'no key reached the phone');

  await page.focus('#scenario-link');                   // Tab goes from the header to the display
  await page.keyboard.press('Tab');
  assert.equal(await focusedId(), 'display');
  await page.keyboard.press('Backspace');               // C closes the menu
  await waitForState((s) => !s.powerMenu, 'its power menu closed');
  assert.match((await scenarioText()).slice(before.length - 20), /\nhold BACK \d+ms\n/);
  await page.click('.key[data-key="5"]');               // a click on a key hands the keyboard to the display too
  assert.equal(await focusedId(), 'display');
  await page.keyboard.press('Escape');
});

// The accessibility audit of the whole page with axe-core (injected past the page's strict
// content policy): no violation of WCAG level A, with a file open in the editor.
test('every control has a name and the page passes the accessibility audit at level A', async () => {
  const audited = await browser.newPage({ bypassCSP: true, viewport: { width: 1600, height: 1050 } });
  try {
    await audited.goto(address);
    await audited.waitForSelector('#connection.live');
    await audited.waitForSelector('#file-list li');
    await audited.click('#file-list li[data-name="Noctavo.ini"]');
    await audited.waitForFunction(() => document.getElementById('file-text').value.length > 0);
    await audited.addScriptTag({ path: createRequire(import.meta.url).resolve('axe-core/axe.min.js') });
    const violations = await audited.evaluate(async () => {
      const found = await window.axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag21a'] } });
      return found.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
    });
    assert.deepEqual(violations, []);
  } finally {
    await audited.close();
  }
});

test('the editor asks before it overwrites or drops anything, and keeps up with the phone', async () => {
  const settings = readFileSync(path.join(folder22, 'Noctavo.ini'));
  await page.fill('#new-file-name', 'Noctavo.ini');
  const asked = answerDialog(false);
  await page.click('#file-new');
  assert.match(await asked, /Noctavo\.ini exists/);
  assert.deepEqual(readFileSync(path.join(folder22, 'Noctavo.ini')), settings, 'New left the file as it was');
  await page.fill('#new-file-name', '');

  // The editor may still show Noctavo.ini from before: wait for the text read now, not just any.
  const onDisk = settings.toString('latin1').replace(/\r\n/g, '\n');
  await page.click('#file-list li[data-name="Noctavo.ini"]');
  await page.waitForFunction((text) => document.getElementById('file-text').value === text, onDisk);
  await page.fill('#file-text', 'an edit not saved');
  let question = answerDialog(false);
  await page.click('#file-list li[data-name="Towerlog.ini"]');
  assert.match(await question, /not saved/);
  assert.equal(await page.inputValue('#file-text'), 'an edit not saved', 'the edit stays');
  question = answerDialog(true);
  await page.click('#file-list li[data-name="Towerlog.ini"]');
  await question;
  await page.waitForSelector('#file-list li.selected[data-name="Towerlog.ini"]');

  // Grinzap leaves with C and writes its score: the list shows the new file by itself.
  await page.fill('#command-line', 'start Grinzap');
  await page.press('#command-line', 'Enter');
  await page.waitForSelector('.applet[data-applet="Grinzap"].loaded');
  await page.click('#display');
  await page.keyboard.press('Backspace');
  await page.waitForSelector('#file-list li[data-name="hscores.txt"]', { timeout: 3000 });

  await page.click('#file-list li[data-name="hscores.txt"]');
  question = answerDialog(true);
  await page.click('#file-delete');
  assert.match(await question, /Delete hscores\.txt/);
  await page.waitForSelector('#file-list li[data-name="hscores.txt"]', { state: 'detached' });
  assert.equal(existsSync(path.join(folder22, 'hscores.txt')), false);
});

// Opens a file in the editor of tab and waits for its text as read now.
async function openInEditor(tab, name) {
  const onDisk = readFileSync(path.join(folder22, name)).toString('latin1').replace(/\r\n/g, '\n');
  await tab.click(`#file-list li[data-name="${name}"]`);
  await tab.waitForFunction((text) => document.getElementById('file-text').value === text, onDisk);
}

test('a save over a file changed since it was read is refused, with the differences or an overwrite', async () => {
  const file = path.join(folder22, 'Noctavo.ini');
  await openInEditor(page, 'Noctavo.ini');
  // The phone (or anything) rewrites it at the same size: a size check alone would not see it.
  const before = readFileSync(file, 'latin1');
  const sameSize = before.replace(/[A-Za-z]/, (c) => (c === 'Q' ? 'R' : 'Q'));
  assert.equal(sameSize.length, before.length);
  writeFileSync(file, sameSize, 'latin1');
  await page.fill('#file-text', 'my edit');
  await page.click('#file-save');
  await page.waitForSelector('#file-conflict:not([hidden])', { timeout: 3000 });
  assert.match(await page.textContent('#file-conflict-text'), /changed in folder 22 since it was read/);
  assert.equal(readFileSync(file, 'latin1'), sameSize, 'the change on disk is kept');
  assert.match(await page.textContent('#file-name'), /●/, 'the edit is still marked unsaved');
  await page.click('#file-diff');
  await page.waitForSelector('#file-diff-text:not([hidden])');
  const diff = await page.textContent('#file-diff-text');
  assert.match(diff, /^\+ my edit$/m);
  assert.ok(diff.includes(`- ${sameSize.split(/\r?\n/)[0]}`), diff);
  await page.click('#file-overwrite');
  await page.waitForSelector('#file-conflict', { state: 'hidden' });
  assert.equal(readFileSync(file, 'latin1'), 'my edit');

  // Another tab saves the same file: this tab hears of it before it saves, told it was not the phone.
  const other = await browser.newPage();
  await other.goto(address);
  await other.waitForSelector('#connection.live');
  await openInEditor(other, 'Noctavo.ini');
  await page.fill('#file-text', 'mine again');
  await other.fill('#file-text', 'from the other tab');
  await other.click('#file-save');
  await page.waitForSelector('#file-conflict:not([hidden])', { timeout: 3000 });
  assert.match(await page.textContent('#file-conflict-text'), /another page/);
  await page.click('#file-take-theirs');
  await page.waitForFunction(() => document.getElementById('file-text').value === 'from the other tab');
  assert.doesNotMatch(await page.textContent('#file-name'), /●/);

  // Revert drops the unsaved marker; leaving with an edit not saved asks first.
  await page.fill('#file-text', 'not kept');
  await page.click('#file-revert');
  assert.equal(await page.textContent('#file-name'), 'Noctavo.ini');
  await other.click('#file-text');
  await other.keyboard.type(' and more');
  const leaving = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('leaving the page did not ask')), 5000);
    other.once('dialog', async (dialog) => {
      clearTimeout(timer);
      resolve(dialog.type());
      await dialog.accept();
    });
  });
  const away = other.goto('about:blank');  // reloading or closing asks the same way
  assert.equal(await leaving, 'beforeunload');
  await away;
  await other.close();
  writeFileSync(file, before, 'latin1');
});

test('a guest fault is listed in the events console with its report, and the trace finds it', async () => {
  const displayBox = await page.$eval('#display', (d) => JSON.stringify(d.getBoundingClientRect()));
  const before = Number(await page.textContent('#events-count'));
  await page.fill('#command-line', 'start FaultProbe');
  await page.press('#command-line', 'Enter');
  await page.waitForSelector('#events-list .event.fault');
  assert.equal(Number(await page.textContent('#events-count')), before + 1);
  const entry = '#events-list .event.fault:first-child';
  assert.match(await page.textContent(`${entry} .event-title`), /FaultProbe/);
  await page.click(`${entry} summary`);
  const report = await page.textContent(`${entry} pre`);
  assert.match(report, /main/);
  assert.match(report, /0x[0-9A-F]{8}/, 'addresses in hex');
  assert.equal(await page.$eval('#display', (d) => JSON.stringify(d.getBoundingClientRect())), displayBox, 'the display did not move');
  const top = await page.$eval('#display', (d) => { const r = d.getBoundingClientRect(); return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === d; });
  assert.ok(top, 'nothing covers the display');
  await page.click(`${entry} button:text("In the trace")`);
  await page.waitForFunction(() => document.querySelectorAll('#trace > div').length > 0);
  assert.ok((await page.$$eval('#trace > div', (rows) => rows.map((r) => r.textContent))).every((l) => l.includes(' fault ')));
  await page.selectOption('#trace-kind', '*');
  await page.fill('#trace-search', '');

  // A page opened after the fault hears of it too.
  const later = await browser.newPage();
  await later.goto(address);
  await later.waitForSelector('#events-list .event.fault');
  assert.match(await later.textContent('#events-list'), /FaultProbe.*before this page opened/);
  await later.close();

  await page.selectOption('#trace-module', '*');
  await page.fill('#trace-search', 'FaultProbe');
  await page.waitForFunction(() => document.querySelectorAll('#trace > div').length > 0);
  const lines = await page.$$eval('#trace > div', (rows) => rows.map((r) => r.textContent));
  assert.ok(lines.every((l) => l.includes('FaultProbe')), 'the search keeps only what matches');
  assert.ok(lines.some((l) => /load .*at 0x12[0-9A-F]{6}/.test(l)), `the load address in hex: ${lines.join('\n')}`);
  await page.selectOption('#trace-kind', 'fault');
  await page.waitForFunction(() => [...document.querySelectorAll('#trace > div')].every((r) => r.textContent.includes(' fault ')));
  await page.selectOption('#trace-kind', '*');
  await page.fill('#trace-search', '');

  await page.click('#trace-pause');
  await page.click('#display');
  await page.keyboard.press('5');
  await page.waitForFunction(() => /held/.test(document.getElementById('trace-count').textContent));
  const lastShown = () => page.$$eval('#trace > div', (rows) => rows.slice(-6).map((r) => r.textContent).join('\n'));
  assert.doesNotMatch(await lastShown(), /key +firmware +KEY_DIGITAL_5 /, 'held, not shown');
  await page.click('#trace-pause');
  await page.waitForFunction(() => !/held/.test(document.getElementById('trace-count').textContent));
  assert.match(await lastShown(), /key +firmware +KEY_DIGITAL_5 /, 'shown on Resume');

  const { name, bytes } = await downloaded('#trace-download', 'trace.jsonl');
  assert.equal(name, 'trace.jsonl');
  const records = bytes.toString('utf8').trim().split('\n').map((l) => JSON.parse(l));
  assert.ok(records.some((r) => r.kind === 'fault' && r.module === 'FaultProbe'));
});

test('named controls set the missed events and the cell', async () => {
  await page.check('#event-bits label:has-text("missed call") input');
  await waitForState((s) => s.missedEvents === 2, 'the missed-call bit');
  await page.fill('#cell-id', 'ABCD');
  await page.click('#cell-set');
  await waitForState((s) => s.cell[7] === 0xab && s.cell[8] === 0xcd, 'the cell ABCD');
});

test('the clock fields follow the phone, so Set clock with only the date changed keeps the time', async () => {
  const minutes = (c) => c.hour * 60 + c.minute;
  const seconds = (text) => text.split(':').reduce((sum, part) => sum * 60 + Number(part), 0);
  const shownAt = seconds(await page.inputValue('#clock-time'));
  await page.selectOption('#speed', '60');
  await page.waitForFunction((at) => {
    const [h, m, s] = document.getElementById('clock-time').value.split(':').map(Number);
    return h * 3600 + m * 60 + s >= at + 180;
  }, shownAt, { timeout: 8000 });
  await page.fill('#clock-date', await page.inputValue('#clock-date'));
  const running = (await phoneState()).clock;
  await page.click('#clock-set');
  await page.selectOption('#speed', '1');
  const set = (await phoneState()).clock;
  assert.ok(minutes(set) >= minutes(running) - 1 && minutes(set) <= minutes(running) + 2,  // the fields lag a tick
    `the clock went on from ${JSON.stringify(running)}, not back: ${JSON.stringify(set)}`);
});

test("Lumora's torch blink at 1 % shows in its timeline lane", async () => {
  const command = (line) => page.evaluate(async (body) => (await fetch('/api/command', {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body,
  })).status, JSON.stringify({ line }));
  assert.equal(await command('start Lumora\naudio play "/music/Morning.mp3"\npress CAMERA\npress DOWN\npress ENTER\npress CAMERA'), 200);
  await page.waitForTimeout(600);
  // Pixels of the torch's colour in its lane, clear of the lane's floor.
  const lit = await page.$eval('#timeline', (canvas) => {
    const g = canvas.getContext('2d'), ratio = canvas.width / canvas.clientWidth;
    const top = 8, bottom = canvas.clientHeight - 20, lane = (bottom - top) / 3;
    const floor = top + lane * 2 - 4, span = lane - 10;
    const row = Math.round((floor - span * 0.1) * ratio);
    const { data } = g.getImageData(0, row, canvas.width, 1);
    let count = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] - data[i + 2] > 20) count++;  // yellow: its line or its fill
    return count;
  });
  assert.ok(lit > 0, 'the torch lane rises for a level of 1');
  assert.equal(await command('press CAMERA'), 200);    // its menu over the sleep screen: the badge says so
  await page.waitForFunction(() => document.getElementById('screen-mode').textContent === 'menu', null, { timeout: 3000 });
  assert.equal(await command('press LEFT_SOFT\npress ENTER\naudio stop'), 200);  // Lumora's off action
  assert.ok(!(await phoneState()).modules.includes('Lumora'));
});

test('the Modules panel updates in place: a focused Stop keeps its focus and a long click stops', async () => {
  await page.fill('#command-line', 'start Grinzap');
  await page.press('#command-line', 'Enter');
  const stop = '#modules-card tr[data-module="Grinzap"] button';
  await page.waitForSelector(stop);
  await page.focus(stop);
  await page.$eval(stop, (button) => { button.dataset.marked = '1'; });
  await page.waitForTimeout(2500);                     // two refreshes or more
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.marked), '1', 'the same Stop still has the focus');
  const box = await page.$eval(stop, (b) => { const r = b.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; });
  await page.mouse.move(box.x, box.y);
  await page.mouse.down();
  await page.waitForTimeout(1500);                     // held over a refresh or two
  await page.mouse.up();
  await page.waitForFunction(() => /Stopped Grinzap/.test(document.querySelector('.stop-report').textContent), null, { timeout: 3000 });
  await page.waitForSelector('#modules-card tr[data-module="Grinzap"]', { state: 'detached' });
});

test('the layout fits 1920x1080, 1280x800 and 390x844', async () => {
  await page.setViewportSize({ width: 1920, height: 1080 });
  await page.click('#zoom button[data-zoom="0"]');
  const fit = await page.$eval('#display', (d) => d.getBoundingClientRect());
  assert.ok(fit.width > 240 && fit.bottom < 1080, `fit uses the room: ${fit.width}px wide`);
  await page.click('#zoom button[data-zoom="2"]');
  const keys = await page.$eval('.keypad', (k) => k.getBoundingClientRect().width);
  assert.ok(keys <= 300, `the keypad keeps its shape at 2x: ${keys}px`);
  await page.click('#zoom button[data-zoom="0"]');
  await page.setViewportSize({ width: 1280, height: 800 });
  assert.ok(await page.$eval('#new-file-name', (i) => i.getBoundingClientRect().width) >= 150, 'a usable name field');

  await page.setViewportSize({ width: 1600, height: 1050 });
});

// What each width must hold: no sideways scroll, every control of the phone inside the window
// and unclipped by its column, no empty column beside the cards, a one-line play key.
async function layoutFaults(tab) {
  return tab.evaluate(() => {
    const faults = [];
    if (document.documentElement.scrollWidth > innerWidth) faults.push(`scrolls sideways: ${document.documentElement.scrollWidth}px`);
    const column = document.querySelector('.phone-column').getBoundingClientRect();
    for (const key of document.querySelectorAll('.key')) {
      const r = key.getBoundingClientRect();
      if (r.left < Math.max(0, column.left) - 0.5 || r.right > Math.min(innerWidth, column.right) + 0.5) faults.push(`key ${key.dataset.key} clipped`);
    }
    const play = document.querySelector('.key[data-key="PLAY"]');
    if (play.scrollWidth > play.clientWidth + 1) faults.push('the play key label wraps');
    const panels = document.querySelector('.panels').getBoundingClientRect();
    const cards = [...document.querySelectorAll('.panels > .card:not(.wide)')].map((c) => c.getBoundingClientRect());
    const firstRow = cards.filter((r) => Math.abs(r.top - cards[0].top) < 2);
    const columns = getComputedStyle(document.querySelector('.panels')).gridTemplateColumns.split(' ').length;
    if (firstRow.length < Math.min(columns, cards.length)) faults.push(`an empty column: ${firstRow.length} of ${columns} used`);
    if (panels.width < 300) faults.push(`the panels are squeezed to ${panels.width}px`);
    return faults;
  });
}

test('the layout holds at every width from 360 to 2560 px and at every zoom', async () => {
  const tab = await browser.newPage({ viewport: { width: 390, height: 844 } });
  tab.on('pageerror', (error) => { throw error; });
  try {
    await tab.goto(address);
    await tab.waitForFunction(() => window.phoneProbe.frames > 0);
    await tab.screenshot({ path: path.join(OUT, 'page-390.png'), fullPage: true });
    const sizes = [[360, 740], [390, 844], [768, 1024], [1024, 768], [1280, 800], [1600, 1000], [1920, 1080], [2560, 1440]];
    for (const [width, height] of sizes) {
      await tab.setViewportSize({ width, height });
      for (const zoom of ['0', '1', '2', '3', '4']) {
        await tab.click(`#zoom button[data-zoom="${zoom}"]`);
        const faults = await layoutFaults(tab);
        assert.deepEqual(faults, [], `at ${width}x${height}, zoom ${zoom}`);
        if (zoom === '0' && width >= 1024) {
          const bottom = await tab.$eval('.key[data-key="DIEZ"]', (k) => k.getBoundingClientRect().bottom);
          assert.ok(bottom <= height, `fit shows the bottom row of keys at ${width}x${height}: ${bottom}`);
        }
      }
      if (width === 1920) await tab.screenshot({ path: path.join(OUT, 'page-1920.png') });
    }
    await tab.click('#zoom button[data-zoom="0"]');
  } finally {
    await tab.close();
  }
});

test('Record makes an animated GIF of the display', async () => {
  await page.click('#record-button');
  await page.waitForSelector('#record-button[aria-pressed="true"]');
  await page.click('#display');
  await page.keyboard.press('End');
  await page.waitForTimeout(300);
  await page.keyboard.press('Backspace');
  await page.waitForTimeout(300);
  const { name, bytes: gif } = await downloaded('#record-button', 'display.gif');
  assert.match(name, /^phone-\d{8}-\d{6}\.gif$/);
  assert.equal(gif.subarray(0, 6).toString(), 'GIF89a');
  assert.ok(count(gif.toString('latin1'), /\x21\xF9\x04/g) >= 3, 'standby, the power menu and standby again');
  await page.waitForSelector('#record-button[aria-pressed="false"]');
});

test('a recording belongs to the tab that started it: another tab shows it and stops it only when asked', async () => {
  const other = await browser.newPage({ acceptDownloads: true });
  await other.goto(address);
  await other.waitForSelector('#connection.live');
  await page.click('#record-button');
  await page.waitForSelector('#record-button[aria-pressed="true"]');
  await other.waitForSelector('#record-button.elsewhere');
  assert.equal(await other.textContent('#record-button'), 'Recording in another tab');
  const declined = new Promise((resolve) => other.once('dialog', (d) => d.dismiss().then(resolve)));
  await other.click('#record-button');
  await declined;
  assert.equal((await phoneState()).recording, true, 'declined: still recording');
  other.once('dialog', (d) => d.accept());
  const [download] = await Promise.all([other.waitForEvent('download', { timeout: 5000 }), other.click('#record-button')]);
  assert.match(download.suggestedFilename(), /\.gif$/);
  await page.waitForSelector('#events-list .event.warning:has-text("stopped and saved by another tab")', { timeout: 3000 });
  await page.waitForSelector('#record-button[aria-pressed="false"]');
  await other.close();
});

test('Restart phone asks first, then starts a fresh phone and trace', async () => {
  let question = answerDialog(false);
  await page.click('#restart');
  assert.match(await question, /discarded/);
  assert.ok((await phoneState()).now > 5000, 'the phone went on');
  question = answerDialog(true);
  await page.click('#restart');
  await question;
  await waitForState((s) => s.now < 3000, 'a fresh phone');
  await page.waitForFunction(() => !/FaultProbe/.test(document.getElementById('trace').textContent));
});

test('the timeline shows a moment gone by, steps back frame by frame, forks on a key and goes live', async () => {
  const timeline = () => page.evaluate(async () => (await fetch('/api/timeline')).json());
  await page.click('[data-command="screensaver"]');
  await waitForState((s) => s.screensaver, 'its screensaver');
  await page.waitForTimeout(300);
  await page.click('[data-command="standby"]');
  await waitForState((s) => !s.screensaver, 'standby again');
  await page.waitForTimeout(300);
  await page.check('#keylock');
  await waitForState((s) => s.keyLocked, 'its key lock');
  await page.waitForTimeout(300);

  // Back a frame at a time, each to an earlier moment, until the screensaver shows again.
  let at = (await timeline()).live;
  for (let i = 0; i < 6 && !(await phoneState()).screensaver; i++) {
    await page.click('#rewind-back');
    await page.waitForFunction((before) => {
      const value = /t = ([\d.]+) s, live/.exec(document.getElementById('rewind-at').textContent);
      return value && Number(value[1]) * 1000 < before;
    }, at);
    const now = await timeline();
    assert.equal(now.mode, 'past');
    assert.ok(now.at < at, `back goes to an earlier moment: ${now.at} after ${at}`);
    at = now.at;
  }
  await page.waitForSelector('#rewind-card.past');
  assert.equal(await page.textContent('#screen-mode'), 'screensaver', 'the page shows the moment');
  assert.equal(await page.isChecked('#keylock'), false, 'the key lock came later');

  await page.click('#rewind-live');                     // and back to the phone as it is
  await page.waitForSelector('#rewind-card:not(.past)');
  await waitForState((s) => s.keyLocked && !s.screensaver, 'the live phone again');
  assert.ok(await page.isChecked('#keylock'));

  await page.focus('#rewind-slider');                   // the slider from the keyboard: its start
  await page.keyboard.press('Home');
  await page.waitForSelector('#rewind-card.past');
  const start = await timeline();
  assert.ok(start.at - start.earliest < 100, `Home goes to the timeline's start: ${JSON.stringify(start)}`);
  await page.click('#display');                         // a key there forks the history
  await page.keyboard.press('5');
  await page.waitForSelector('#rewind-card:not(.past)');
  const scenario = await scenarioText();
  assert.doesNotMatch(scenario, /keylock on|screensaver/, 'what came after the moment is dropped');
  assert.match(scenario, /\n(press 5|hold 5 \d+ms)\n/, "the key, and the history goes on from it");
  assert.equal(await page.isChecked('#keylock'), false);
});

test('a scenario pasted into the player steps, plays and shows each line as phonesim run judges it', async () => {
  await page.fill('#player-text', 'start Buzzlet\nexpect book Buzzlet\nexpect torch 77\npress 5\nwait 200ms\n');
  await page.click('#player-load');
  await page.waitForSelector('#player-lines li.current');
  assert.equal(await page.$$eval('#player-lines li', (items) => items.length), 5);
  await page.click('#player-step');
  await page.waitForSelector('#player-lines li:nth-child(2).current');
  assert.equal(await page.getAttribute('#player-lines li:nth-child(1)', 'class'), 'done');
  await page.waitForSelector('.applet[data-applet="Buzzlet"].loaded');
  await page.click('#player-play');
  await page.waitForFunction(() => /finished/.test(document.getElementById('player-summary').textContent), null, { timeout: 5000 });
  assert.match(await page.textContent('#player-summary'), /5 of 5 lines · 1 held, 1 failed/);
  assert.match(await page.textContent('#player-lines li.failed'), /expect torch 77.*torch/);
  assert.match(await page.textContent('#player-lines li.held'), /expect book Buzzlet/);
  const framesDrawn = () => page.evaluate(() => window.phoneProbe.frames);
  const drawn = await framesDrawn();
  await page.click('#player-session');                   // the session so far, on a fresh phone
  await page.waitForFunction(() => /session\.scn: 0 of \d+ lines/.test(document.getElementById('player-summary').textContent));
  await page.click('#player-play');
  await page.waitForFunction(() => /finished/.test(document.getElementById('player-summary').textContent), null, { timeout: 20000 });
  assert.doesNotMatch(await page.textContent('#player-summary'), /error|[1-9]\d* failed/);
  assert.ok(await framesDrawn() > drawn + 1, 'the frames showed the play');
  assert.ok((await phoneState()).modules.includes('Buzzlet'), 'the replay started Buzzlet again');
});

test('a second server on the same port is refused at once, saying how to pick another', async () => {
  const port = new URL(address).port;
  const unmade = path.join(tmpdir(), `page-test-${process.pid}-unmade`, 'folder22');
  const second = spawn(PHONESIM, ['serve', '--port', port, '--folder22', unmade], { stdio: ['ignore', 'pipe', 'pipe'] });
  let said = '';
  second.stderr.on('data', (data) => { said += data; });
  const code = await new Promise((resolve) => second.on('exit', resolve));
  assert.equal(code, 2);
  assert.match(said, /in use.*--port 0/);
  assert.equal(existsSync(path.dirname(unmade)), false, 'the refused server left no folder it made');
  assert.equal((await phoneState()).power, true, 'the page still talks to the first');
});

test('when the server stops the page says so and rests, then reconnects by itself', async () => {
  const port = new URL(address).port;
  serve.kill('SIGTERM');
  await new Promise((resolve) => serve.on('exit', resolve));
  await page.waitForSelector('#connection.offline');
  assert.ok(await page.$eval('body', (b) => b.classList.contains('offline')));
  assert.ok(await page.$eval('#restart', (b) => b.disabled), 'actions are disabled');
  const clock = await page.textContent('#phone-time');
  await page.waitForTimeout(1300);
  assert.equal(await page.textContent('#phone-time'), clock, 'the clock stands still');
  const paceColour = await page.$eval('#pace', (b) => getComputedStyle(b).backgroundColor);
  assert.equal(paceColour, await page.$eval('#phone-date', () => {
    const grey = document.createElement('span');
    grey.className = 'badge';
    document.body.append(grey);
    const colour = getComputedStyle(grey).backgroundColor;
    grey.remove();
    return colour;
  }), 'the speed badge greys while disconnected');
  await page.keyboard.press('5');                        // nothing is sent, nothing is thrown

  await startServe(port);                                // same port, same kept token
  await page.waitForSelector('#connection.live', { timeout: 8000 });
  assert.equal(await page.$eval('#restart', (b) => b.disabled), false);
});
