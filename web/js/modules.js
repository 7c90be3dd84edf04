// The module monitor: per loaded module its heap, texts, timers, hooks, files, instructions
// and service calls, updated every second, and a Stop that unloads a module by force (an
// applet without a book, as Grinzap or Lumora, ends only so) and shows what it left behind.
import { listModules, stopModule } from './api.js';

const REFRESH_MS = 1000;
const COLUMNS = [
  ['Module', (m) => m.name],
  ['Heap', (m) => `${m.heap_bytes} B in ${m.heap_blocks}`],
  ['Texts', (m) => m.texts],
  ['Timers', (m) => `${m.timers_pending} pending, ${m.timers_dormant} dormant`],
  ['Hooks', (m) => m.hooks],
  ['Files', (m) => m.files],
  ['Instructions', (m) => m.instructions.toLocaleString('en')],
  ['Service calls', (m) => m.services_called.toLocaleString('en')],
];

let card;
let table;
let report;

function cell(tag, text) {
  const element = document.createElement(tag);
  element.textContent = String(text);
  return element;
}

function topCalls(module) {
  return module.calls.slice(0, 5).map((c) => `${c.name} ${c.count}`).join(', ');
}

async function stop(module) {
  try {
    const answer = await stopModule(module.id);
    const leaks = answer.leaks.length ? answer.leaks.join('\n') : 'nothing: it left no resource behind';
    report.textContent = `Stopped ${answer.module}. It left behind:\n${leaks}`;
  } catch (error) {
    report.textContent = `Stop failed: ${error.message}`;
  }
  refresh();
}

// Rows by module id, kept from one refresh to the next: only texts that changed are written, so
// a focused Stop keeps its focus, selected text stays selected and a held click is not lost.
const rows = new Map();
let empty;

function newRow(module) {
  const row = document.createElement('tr');
  row.dataset.module = module.name;
  for (let i = 0; i < COLUMNS.length; i++) row.append(document.createElement('td'));
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = 'Stop';
  button.setAttribute('aria-label', `Stop ${module.name}`);
  button.title = `unload ${module.name} now`;
  button.addEventListener('click', () => stop(module));
  const last = document.createElement('td');
  last.append(button);
  row.append(last);
  return row;
}

function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

function show(modules) {
  const live = new Set(modules.map((module) => module.id));
  for (const [id, row] of rows) {
    if (!live.has(id)) {
      row.remove();
      rows.delete(id);
    }
  }
  for (const module of modules) {
    let row = rows.get(module.id);
    if (!row) {
      row = newRow(module);
      rows.set(module.id, row);
      table.tBodies[0].append(row);
    }
    COLUMNS.forEach(([, value], i) => setText(row.cells[i], String(value(module))));
    const title = `at ${module.base}, ${module.size} bytes; most called: ${topCalls(module) || 'none'}`;
    if (row.title !== title) row.title = title;
  }
  empty.hidden = modules.length > 0;
}

async function refresh() {
  try {
    show(await listModules());
  } catch {
    // The event stream's status line says when the phone cannot be reached.
  }
}

export function setupModules() {
  card = document.getElementById('modules-card');
  card.replaceChildren(cell('h2', 'Modules'));
  table = document.createElement('table');
  table.className = 'modules';
  const head = document.createElement('tr');
  for (const [title] of COLUMNS) head.append(cell('th', title));
  const actions = cell('th', '');
  actions.append(Object.assign(document.createElement('span'), { className: 'visually-hidden', textContent: 'Stop' }));
  head.append(actions);
  table.createTHead().append(head);
  const body = table.createTBody();
  empty = document.createElement('tr');
  const note = cell('td', 'No module is loaded.');
  note.colSpan = COLUMNS.length + 1;
  empty.append(note);
  body.append(empty);
  const scroller = document.createElement('div');
  scroller.className = 'modules-scroller';
  scroller.append(table);
  report = document.createElement('pre');
  report.className = 'stop-report';
  card.append(scroller, report);
  refresh();
  setInterval(refresh, REFRESH_MS);
}
