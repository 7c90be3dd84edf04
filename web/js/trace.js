// The trace as it happens, filtered by module, kind and text; the newest records at the bottom.
// New records are appended to what is shown, so a busy trace costs little; a change of filter
// draws the pane again. Pause holds what arrives and shows it on Resume.
import { hex, numberText } from './format.js';
import { saveBlob } from './save.js';

const KEEP = 5000, SHOW = 500;

const $ = (id) => document.getElementById(id);
const records = [];
let waiting = [];    // arrived, not yet shown
let dropped = 0;
let paused = false;
let redraw = false;
const modules = new Set();
const kinds = new Set();

function addOption(select, value, label) {
  const option = document.createElement('option');
  option.value = value;
  option.textContent = label;
  select.append(option);
}

function describe(record) {
  const { t, kind, module, ...rest } = record;
  switch (kind) {
    case 'call': return `${rest.svc}(${(rest.args || []).map(numberText).join(', ')}) → ${numberText(rest.ret)}`;
    case 'key': return `${rest.key} ${rest.mode}${rest.kept ? ' (kept)' : ''}`;
    case 'hw': return `${rest.device} ${rest.level}`;
    case 'box': return `${JSON.stringify(rest.shown ?? rest.text)} icon=${rest.icon} timeout=${rest.timeout}`;
    case 'draw': return `${rest.text === null ? 'icons' : JSON.stringify(rest.shown ?? rest.text)} ${rest.font} (${rest.x1},${rest.y1})-(${rest.x2},${rest.y2})`;
    case 'timer': return `${rest.op} #${rest.id} ${rest.ms} ms`;
    case 'event': return `${rest.name}${rest.taken ? ' (taken)' : ''}`;
    case 'load': case 'unload': return `at ${hex(rest.base)}, ${rest.size} bytes`;
    case 'fault': return `${rest.reason} at pc ${hex(rest.pc)} (${rest.symbol || '?'}), address ${hex(rest.addr)}`;
    default: return JSON.stringify(rest, (key, value) => (key && typeof value === 'number' ? numberText(value) : value));
  }
}

function text(record) {
  return `${String(record.t).padStart(8)} ${record.kind.padEnd(6)} ${(record.module ?? 'firmware').padEnd(9)} ${describe(record)}`;
}

function line(record) {
  const row = document.createElement('div');
  const full = text(record);
  const time = document.createElement('span');
  time.className = 't';
  time.textContent = full.slice(0, 9);
  const what = document.createElement('span');
  what.className = `k-${record.kind}`;
  what.textContent = full.slice(9);
  row.append(time, what);
  return row;
}

// The filter as its controls stand, read once per drawing pass: whether a record is shown.
function currentFilter() {
  const module = $('trace-module').value, kind = $('trace-kind').value;
  const search = $('trace-search').value.trim().toLowerCase();
  return (record) => (module === '*' || (record.module ?? '') === module) && (kind === '*' || record.kind === kind) &&
    (!search || text(record).toLowerCase().includes(search));
}

export function addTrace(batch) {
  dropped += batch.dropped || 0;
  for (const record of batch.records) {
    const module = record.module ?? '';
    if (module && !modules.has(module)) {
      modules.add(module);
      addOption($('trace-module'), module, module);
    }
    if (!kinds.has(record.kind)) {
      kinds.add(record.kind);
      addOption($('trace-kind'), record.kind, record.kind);
    }
  }
  records.push(...batch.records);
  waiting.push(...batch.records);
  if (records.length > KEEP) {
    records.splice(0, records.length - KEEP);
    if (waiting.length > KEEP) waiting.splice(0, waiting.length - KEEP);
  }
}

export function drawTrace() {
  const held = paused ? waiting.length : 0;
  $('trace-count').textContent = `${records.length} records${dropped ? ` · ${dropped} dropped` : ''}${held ? ` · ${held} held` : ''}`;
  if (paused || (!redraw && !waiting.length)) return;
  const pane = $('trace');
  if (pane.querySelector('.placeholder')) redraw = true;
  const atBottom = pane.scrollTop + pane.clientHeight >= pane.scrollHeight - 4;
  const passes = currentFilter();
  if (redraw) {
    pane.replaceChildren(...records.filter(passes).slice(-SHOW).map(line));
  } else {
    pane.append(...waiting.filter(passes).slice(-SHOW).map(line));
    while (pane.childElementCount > SHOW) pane.firstElementChild.remove();
  }
  redraw = false;
  waiting = [];
  if (atBottom) pane.scrollTop = pane.scrollHeight;
}

// Forgets every record: a fresh phone starts its time from 0 again.
export function clearTrace() {
  records.length = 0;
  waiting = [];
  dropped = 0;
  redraw = true;
  drawTrace();
}

// Forgets the records after virtual time t: the phone went back to that moment.
export function dropTraceAfter(t) {
  const kept = records.filter((record) => record.t <= t);
  records.length = 0;
  records.push(...kept);
  waiting = [];
  redraw = true;
  drawTrace();
}

// The trace filtered to the fault records that mention search, scrolled into view.
export function showInTrace(search) {
  $('trace-module').value = '*';
  $('trace-kind').value = [...$('trace-kind').options].some((o) => o.value === 'fault') ? 'fault' : '*';
  $('trace-search').value = search;
  redraw = true;
  drawTrace();
  $('trace-card').scrollIntoView({ block: 'start' });
}

function download() {
  saveBlob(new Blob(records.map((r) => `${JSON.stringify(r)}\n`), { type: 'application/x-ndjson' }), 'trace.jsonl');
}

export function setupTrace() {
  for (const id of ['trace-module', 'trace-kind']) $(id).addEventListener('change', () => { redraw = true; drawTrace(); });
  $('trace-search').addEventListener('input', () => { redraw = true; drawTrace(); });
  $('trace-pause').addEventListener('click', () => {
    paused = !paused;
    $('trace-pause').setAttribute('aria-pressed', String(paused));
    $('trace-pause').textContent = paused ? 'Resume' : 'Pause';
    drawTrace();
  });
  $('trace-clear').addEventListener('click', clearTrace);
  $('trace-download').addEventListener('click', download);
}
