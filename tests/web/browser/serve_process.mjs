// phonesim serve as a child process, for the browser test and the page's cost benchmark.
import { spawn } from 'node:child_process';
import { cpSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

// phonesim serve on a free port with a copy of the example folder 22; its address once it says it.
// A folder given is used as it is; a port given is asked for instead of any free one.
export async function launchServe(extraArgs = [], folder = null, port = '0') {
  if (!folder) {
    folder = mkdtempSync(path.join(tmpdir(), 'page-test-'));
    cpSync(process.env.EXAMPLE_FOLDER22, folder, { recursive: true });
  }
  const child = spawn(process.env.PHONESIM, ['serve', '--port', port, '--folder22', folder, ...extraArgs],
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
