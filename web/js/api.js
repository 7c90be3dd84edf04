// Talking to phonesim serve: the token travels in a cookie the server set, so requests carry
// nothing of their own. Key requests go out one after another, so a press is never overtaken
// by its release.

export class ApiError extends Error {
  constructor(status, message, body = null) {
    super(message);
    this.status = status;
    this.body = body;
  }
}

export const UNREACHABLE = 'phonesim serve cannot be reached: it has stopped, or the network is down';

// fetch, with a failure to reach the server said in words.
async function request(path, options) {
  try {
    return await fetch(path, options);
  } catch {
    throw new ApiError(0, UNREACHABLE);
  }
}

async function answer(response) {
  const type = response.headers.get('Content-Type') || '';
  const body = type.startsWith('application/json') ? await response.json() : null;
  if (!response.ok) throw new ApiError(response.status, (body && body.error) || response.statusText, body);
  return body;
}

const post = (path, body) => request(path, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify(body),
});

async function postJson(path, body) {
  return answer(await post(path, body));
}

let keyChain = Promise.resolve();

export function sendKey(key, action) {
  const sent = keyChain.then(() => postJson('/api/key', { key, action }));
  keyChain = sent.catch(() => {});
  return sent;
}

export const runCommand = (line) => postJson('/api/command', { line });
export const player = (body) => postJson('/api/player', body);
export const setClock = (change) => postJson('/api/clock', change);
export const restart = () => postJson('/api/restart', {});
export async function saveState() {
  const response = await request('/api/saved-state');
  if (!response.ok) await answer(response);
  return response.blob();
}
export const loadState = async (file) => answer(await request('/api/saved-state', {
  method: 'POST',
  headers: { 'Content-Type': 'application/octet-stream' },
  body: file,
}));
export const chooseProfile = (profile) => postJson('/api/profile', { profile });
export const state = async () => answer(await request('/api/state'));
export const listFiles = async () => answer(await request('/api/files'));
export const listModules = async () => answer(await request('/api/modules'));
export const stopModule = (id) => postJson('/api/modules/stop', { id });
export const removeFile = async (name) => answer(await request(`/api/files/${encodePath(name)}`, { method: 'DELETE' }));
export const startRecording = (owner) => postJson('/api/recording', { action: 'start', owner });

// Stops the recording this page (owner) started, or with takeOver one another page started.
export async function stopRecording(owner, takeOver = false) {
  const response = await post('/api/recording', { action: 'stop', owner, takeOver });
  if (!response.ok) await answer(response);
  return response.blob();
}

// A file's bytes and its version (the server's ETag without its quotes).
export async function readFile(name) {
  const response = await request(`/api/files/${encodePath(name)}`);
  if (!response.ok) await answer(response);
  const version = (response.headers.get('ETag') || '').replace(/^"|"$/g, '') || null;
  return { bytes: new Uint8Array(await response.arrayBuffer()), version };
}

// With a version, the server writes only over the bytes of that version: a file changed since
// answers 412 with the version it has now (ApiError.body.version).
export async function writeFile(name, bytes, version = null) {
  const headers = { 'Content-Type': 'application/octet-stream' };
  if (version) headers['If-Match'] = `"${version}"`;
  const response = await request(`/api/files/${encodePath(name)}`, { method: 'PUT', headers, body: bytes });
  return answer(response);
}

export async function screenshot() {
  const response = await request('/api/screen.png');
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

// The event stream, with a handler per event name. onStatus hears 'live', 'offline' (the
// server cannot be reached; the stream tries again on its own, every few seconds) or 'no-token'
// (the server is there but refuses this page: a new server, with a new token; the page asks
// again every few seconds, so opening the printed address in another tab brings it back).
export function connectEvents(handlers, onStatus) {
  let source = null;
  let retry = null;
  const open = () => {
    retry = null;
    source = new EventSource('/api/events');
    for (const [name, handle] of Object.entries(handlers)) {
      source.addEventListener(name, (event) => handle(JSON.parse(event.data)));
    }
    source.onopen = () => onStatus('live');
    source.onerror = async () => {
      onStatus('offline');
      try {
        await state();
      } catch (error) {
        if (error.status === 403) {
          source.close();
          onStatus('no-token');
          if (!retry) retry = setTimeout(open, 5000);
          return;
        }
      }
      // A stream the server ended or refused is not tried again by the browser: open a new one.
      if (source.readyState === EventSource.CLOSED && !retry) retry = setTimeout(open, 2000);
    };
  };
  open();
}
