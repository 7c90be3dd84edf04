// Talking to phonesim serve: the token travels in a cookie the server set, so requests carry
// nothing of their own. Key requests go out one after another, so a press is never overtaken
// by its release.

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

async function answer(response) {
  const type = response.headers.get('Content-Type') || '';
  const body = type.startsWith('application/json') ? await response.json() : null;
  if (!response.ok) throw new ApiError(response.status, (body && body.error) || response.statusText);
  return body;
}

async function postJson(path, body) {
  const response = await fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  return answer(response);
}

let keyChain = Promise.resolve();

export function sendKey(key, action) {
  const sent = keyChain.then(() => postJson('/api/key', { key, action }));
  keyChain = sent.catch(() => {});
  return sent;
}

export const runCommand = (line) => postJson('/api/command', { line });
export const setClock = (change) => postJson('/api/clock', change);
export const restart = () => postJson('/api/restart', {});
export const state = async () => answer(await fetch('/api/state'));
export const listFiles = async () => answer(await fetch('/api/files'));

export async function readFile(name) {
  const response = await fetch(`/api/files/${encodePath(name)}`);
  if (!response.ok) await answer(response);
  return new Uint8Array(await response.arrayBuffer());
}

export async function writeFile(name, bytes) {
  const response = await fetch(`/api/files/${encodePath(name)}`, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/octet-stream' },
    body: bytes,
  });
  return answer(response);
}

export async function screenshot() {
  const response = await fetch('/api/screen.png');
  if (!response.ok) await answer(response);
  return response.blob();
}

// Each part of a name encoded, the slashes between them kept.
export function encodePath(name) {
  return name.split('/').map(encodeURIComponent).join('/');
}

// A word of a scenario line in double quotes, with the escapes the scenario language knows.
export function quoted(text) {
  let out = '';
  for (const ch of text) {
    const code = ch.codePointAt(0);
    if (ch === '\\' || ch === '"') out += '\\' + ch;
    else if (ch === '\n') out += '\\n';
    else if (ch === '\t') out += '\\t';
    else if (code < 0x20 || code === 0x7f) out += '\\x' + code.toString(16).padStart(2, '0').toUpperCase();
    else out += ch;
  }
  return `"${out}"`;
}

// The event stream, with a handler per event name. Reconnects on its own; onStatus hears of it.
export function connectEvents(handlers, onStatus) {
  const source = new EventSource('/api/events');
  for (const [name, handle] of Object.entries(handlers)) {
    source.addEventListener(name, (event) => handle(JSON.parse(event.data)));
  }
  source.onopen = () => onStatus('live');
  source.onerror = async () => {
    onStatus('reconnecting');
    try {
      await state();
    } catch (error) {
      if (error.status === 403) {
        source.close();
        onStatus('no-token');
      }
    }
  };
  return source;
}
