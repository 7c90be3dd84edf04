// Folder 22's files: text files edited in place (kept in their encoding and line ends),
// pictures shown, new files made, uploaded and deleted. Every save is a `file` line of the
// scenario, every delete a `remove` line. Nothing is overwritten or thrown away unasked: a save
// carries the version of the file it was made from, and one over a file changed since (by the
// phone or another page) is refused and offers the differences, overwriting, or the file as it is.
import { listFiles, readFile, writeFile, removeFile, encodePath } from './api.js';
import { lineDiff } from './diff.js';

const $ = (id) => document.getElementById(id);
const UPLOAD_LIMIT = 1 << 20;

// CP1251 both ways: the browser decodes it; the way back is the decoder's table reversed.
const cp1251 = new TextDecoder('windows-1251');
const cp1251Bytes = new Map();
for (let b = 0; b < 256; b++) cp1251Bytes.set(cp1251.decode(new Uint8Array([b])), b);

function decode(bytes) {
  try {
    const text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    return { text, encoding: bytes.some((b) => b > 0x7f) ? 'UTF-8' : 'ASCII' };
  } catch {
    return { text: cp1251.decode(bytes), encoding: 'CP1251' };
  }
}

function encode(text, encoding) {
  if (encoding !== 'CP1251') return new TextEncoder().encode(text);
  const bytes = [];
  for (const ch of text) {
    const byte = cp1251Bytes.get(ch);
    if (byte === undefined) throw new Error(`'${ch}' has no CP1251 byte`);
    bytes.push(byte);
  }
  return new Uint8Array(bytes);
}

let current = null;  // { name, kind, encoding, crlf, original, size, version }
let reading = 0;     // the latest read of a file: an older one that answers late is dropped
let files = [];      // the list as last shown
let saving = false;  // a save on its way: the list it causes is not a change by someone else

function result(text, ok = true) {
  $('file-result').textContent = text;
  $('file-result').className = `result ${ok ? 'ok' : 'error'}`;
}

function formatSize(size) {
  return size < 1024 ? `${size} B` : `${(size / 1024).toFixed(1)} KB`;
}

// An edit not saved yet.
function unsaved() {
  return current?.original !== undefined && $('file-text').value !== current.original.replace(/\r\n/g, '\n');
}

// Leaving the open file: asks first when it holds an edit not saved.
function mayLeave() {
  return !unsaved() || window.confirm(`${current.name} has changes that are not saved. Discard them?`);
}

function markUnsaved() {
  if (current) $('file-name').textContent = unsaved() ? `${current.name} ●` : current.name;
}

function hideConflict() {
  $('file-conflict').hidden = true;
  $('file-diff-text').hidden = true;
}

// The file changed under an edit: what the page can do about it, with the version there now.
function showConflict(message, version) {
  current.theirs = version;
  $('file-conflict-text').textContent = message;
  $('file-conflict').hidden = false;
  $('file-diff-text').hidden = true;
}

async function showDifferences() {
  try {
    const { bytes, version } = await readFile(current.name);
    current.theirs = version;
    const theirs = decode(bytes).text.replace(/\r\n/g, '\n');
    const lines = lineDiff(theirs, $('file-text').value).map(({ kind, text }) => {
      const line = document.createElement('span');
      line.className = { '+': 'add', '-': 'del', ' ': 'same' }[kind];
      line.textContent = `${kind} ${text}\n`;
      return line;
    });
    const head = document.createElement('span');
    head.textContent = `- in folder 22 now\n+ your text\n`;
    $('file-diff-text').replaceChildren(head, ...lines);
    $('file-diff-text').hidden = false;
  } catch (error) {
    result(error.message, false);
  }
}

export async function refreshFiles() {
  try {
    showFiles(await listFiles());
  } catch (error) {
    result(error.message, false);
  }
}

// The list, from a request or from the event the server sends when the phone changed a file.
// The open file is read again when it changed and holds no edit of its own.
export function showFiles(list) {
  files = list;
  // Each name is a button, so Tab reaches it and Enter or Space opens it.
  $('file-list').replaceChildren(...files.map((file) => {
    const item = document.createElement('li');
    item.className = file.kind;
    item.dataset.name = file.name;
    const button = document.createElement('button');
    button.type = 'button';
    button.title = `${file.name} · ${file.kind} · ${file.size} bytes`;
    const name = document.createElement('span');
    name.textContent = file.name;
    const size = document.createElement('span');
    size.className = 'size';
    size.textContent = formatSize(file.size);
    button.append(name, size);
    item.append(button);
    item.classList.toggle('selected', current?.name === file.name);
    if (current?.name === file.name) button.setAttribute('aria-current', 'true');
    item.addEventListener('click', () => open(file));
    return item;
  }));
  const shown = current && files.find((file) => file.name === current.name);
  if (saving || !current) return;
  if (!shown) {
    result(`${current.name} is no longer in folder 22`, false);
  } else if (current.version && shown.version !== current.version && shown.version !== current.theirs) {
    if (unsaved()) {
      showConflict(`${current.name} changed in folder 22 (by the phone or another page) since you opened it. Saving asks first.`, shown.version);
    } else {
      open(shown, { reload: true });
    }
  }
}

function showText(text) {
  $('file-text').hidden = false;
  $('file-picture').hidden = true;
  $('file-text').disabled = false;
  $('file-text').value = text;
  $('file-save').disabled = false;
  $('file-revert').disabled = false;
  hideConflict();
}

function clearEditor() {
  current = null;
  $('file-name').textContent = '—';
  $('file-encoding').textContent = '';
  showText('');
  $('file-text').disabled = true;
  $('file-save').disabled = $('file-revert').disabled = $('file-delete').disabled = true;
}

export async function open(file, { reload = false } = {}) {
  if (!reload && current?.name !== file.name && !mayLeave()) return;
  for (const item of $('file-list').children) {
    item.classList.toggle('selected', item.dataset.name === file.name);
    item.firstChild.toggleAttribute('aria-current', item.dataset.name === file.name);
  }
  $('file-name').textContent = file.name;
  $('file-delete').disabled = false;
  hideConflict();
  result(reload ? `${file.name} was read again: it changed in folder 22` : '');
  if (file.kind === 'picture') {
    current = { name: file.name, kind: file.kind, size: file.size };
    $('file-text').hidden = true;
    $('file-picture').hidden = false;
    $('file-picture').src = `/api/files/${encodePath(file.name)}?v=${Date.now()}`;
    $('file-encoding').textContent = 'picture';
    $('file-save').disabled = $('file-revert').disabled = true;
    return;
  }
  let bytes, version;
  const ticket = ++reading;
  $('file-text').readOnly = true;  // nothing typed now could survive the text on its way
  try {
    ({ bytes, version } = await readFile(file.name));
  } catch (error) {
    result(error.message, false);
    return;
  } finally {
    if (ticket === reading) $('file-text').readOnly = false;
  }
  if (ticket !== reading) return;
  if (file.kind !== 'text') {
    current = { name: file.name, kind: file.kind, size: bytes.length, version };
    showText('');
    $('file-text').disabled = true;
    $('file-save').disabled = $('file-revert').disabled = true;
    $('file-encoding').textContent = 'binary';
    result(`${bytes.length} bytes of binary data: upload a file of the same name to replace it`);
    return;
  }
  const { text, encoding } = decode(bytes);
  current = { name: file.name, kind: file.kind, encoding, crlf: text.includes('\r\n'), original: text, size: bytes.length, version };
  $('file-encoding').textContent = `${encoding}${current.crlf ? ' · CR LF' : ''}`;
  showText(text.replace(/\r\n/g, '\n'));
}

const exists = (name) => files.some((file) => file.name === name);

async function remove() {
  if (!current || !window.confirm(`Delete ${current.name} from folder 22?`)) return;
  const name = current.name;
  try {
    await removeFile(name);
    clearEditor();
    result(`Deleted ${name}`);
    await refreshFiles();
  } catch (error) {
    result(error.message, false);
  }
}

// Saves over the version the text was read at, or with overwrite over the one seen in a conflict.
async function save({ overwrite = false } = {}) {
  if (!current || current.kind !== 'text') return;
  let text = $('file-text').value;
  if (current.crlf) text = text.replace(/\r?\n/g, '\r\n');
  const saved = current;
  saving = true;
  try {
    const bytes = encode(text, saved.encoding);
    const answer = await writeFile(saved.name, bytes, overwrite ? saved.theirs : saved.version);
    Object.assign(saved, { original: text, size: bytes.length, version: answer.version, theirs: undefined });
    hideConflict();
    result(`Saved ${saved.name} (${bytes.length} bytes)`);
    markUnsaved();
  } catch (error) {
    if (error.status === 412) showConflict(`Not saved: ${error.message}.`, error.body?.version);
    else result(error.message, false);
  } finally {
    saving = false;
  }
  await refreshFiles();
}

async function upload(file) {
  if (file.size > UPLOAD_LIMIT) {
    result(`${file.name} is larger than 1 MiB`, false);
    return;
  }
  const folder = current?.name.includes('/') ? current.name.slice(0, current.name.lastIndexOf('/') + 1) : '';
  const name = $('new-file-name').value.trim() || folder + file.name;
  if (exists(name) && !window.confirm(`${name} exists in folder 22. Replace it with ${file.name}?`)) return;
  try {
    await writeFile(name, new Uint8Array(await file.arrayBuffer()));
    result(`Uploaded ${name}`);
    await refreshFiles();
  } catch (error) {
    result(error.message, false);
  }
}

export function setupEditor() {
  $('file-save').addEventListener('click', () => save());
  $('file-revert').addEventListener('click', () => {
    if (current?.original === undefined) return;
    showText(current.original.replace(/\r\n/g, '\n'));
    markUnsaved();
  });
  $('file-text').addEventListener('input', markUnsaved);
  $('file-diff').addEventListener('click', showDifferences);
  $('file-overwrite').addEventListener('click', () => save({ overwrite: true }));
  $('file-take-theirs').addEventListener('click', () => current && open(current, { reload: true }));
  $('file-upload-button').addEventListener('click', () => $('file-upload').click());
  // Closing or reloading the tab with an edit not saved: the browser asks first.
  window.addEventListener('beforeunload', (event) => {
    if (!unsaved()) return;
    event.preventDefault();
    event.returnValue = '';
  });
  $('file-text').addEventListener('keydown', (event) => {
    if ((event.ctrlKey || event.metaKey) && event.key === 's') {
      event.preventDefault();
      save();
    }
  });
  $('file-delete').addEventListener('click', remove);
  $('file-new').addEventListener('click', async () => {
    const name = $('new-file-name').value.trim();
    if (!name) return result('Give the new file a name', false);
    if (exists(name) && !window.confirm(`${name} exists in folder 22. Replace it with an empty file?`)) return;
    if (!mayLeave()) return;
    try {
      await writeFile(name, new Uint8Array());
      $('new-file-name').value = '';
      await refreshFiles();
      await open({ name, kind: /\.(png|jpe?g|gif|bmp)$/i.test(name) ? 'picture' : 'text', size: 0 }, { reload: true });
    } catch (error) {
      result(error.message, false);
    }
  });
  $('file-upload').addEventListener('change', () => {
    const [file] = $('file-upload').files;
    if (file) upload(file);
    $('file-upload').value = '';
  });
  refreshFiles();
}
