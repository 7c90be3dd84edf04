// What the page costs the computer: the share of a core its renderer's main thread (Chromium's
// TaskDuration) and phonesim serve take, idle with the page open and busy with a key pressed
// every 100 ms (frames, state and trace flowing). Prints one JSON line.
//   node bench/web/page_cost.mjs [--web DIR] [--seconds N]
// with PHONESIM (the phonesim program) and EXAMPLE_FOLDER22 set, playwright-core installed in
// tests/web/browser (scripts/install-web-deps.sh) and CHROMIUM naming the browser if not /usr/bin/chromium.
import { readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../../tests/web/browser/package.json'));
const { chromium } = require('playwright-core');
const { launchServe } = await import(path.join(here, '../../tests/web/browser/serve_process.mjs'));

const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? args[args.indexOf(name) + 1] : fallback);
const seconds = Number(option('--seconds', '5'));
const web = option('--web', null);

const { child: serve, folder, url: address } = await launchServe(web ? ['--web', web] : []);

// The server's CPU time in seconds (user and system), from /proc.
function serveCpu() {
  const fields = readFileSync(`/proc/${serve.pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium' });
try {
  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const taskSeconds = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  await page.goto(address);
  await page.waitForFunction(() => window.phoneProbe.frames > 0);
  await page.waitForTimeout(2000);

  async function measure(during) {
    const page0 = await taskSeconds(), serve0 = serveCpu(), wall0 = performance.now();
    await during();
    const wall = (performance.now() - wall0) / 1000;
    return { page: +((await taskSeconds() - page0) / wall).toFixed(4), serve: +((serveCpu() - serve0) / wall).toFixed(4) };
  }
  const idle = await measure(() => page.waitForTimeout(seconds * 1000));
  const busy = await measure(async () => {
    await page.evaluate(async (ms) => {
      const end = performance.now() + ms;
      for (let i = 0; performance.now() < end; i++) {
        await fetch('/api/key', { method: 'POST', headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ key: i % 2 ? 'UP' : 'DOWN', action: 'press' }) });
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }, seconds * 1000);
  });
  console.log(JSON.stringify({ web: web || 'web/', seconds, idle, busy, unit: 'share of one core' }));
} finally {
  await browser.close();
  serve.kill('SIGTERM');
  rmSync(folder, { recursive: true, force: true });
}
