// The trace as it happens, filtered by module and kind; the newest records at the bottom.
const KEEP = 2000, SHOW = 400;

const $ = (id) => document.getElementById(id);
const records = [];
let dropped = 0;
let paused = false;
let dirty = false;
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
    case 'call': return `${rest.svc}(${(rest.args || []).map((a) => JSON.stringify(a)).join(', ')}) → ${rest.ret}`;
    case 'key': return `${rest.key} ${rest.mode}${rest.kept ? ' (kept)' : ''}`;
    case 'hw': return `${rest.device} ${rest.level}`;
    case 'box': return `${JSON.stringify(rest.text)} icon=${rest.icon} timeout=${rest.timeout}`;
    case 'draw': return `${rest.text === null ? 'icons' : JSON.stringify(rest.text)} ${rest.font} (${rest.x1},${rest.y1})-(${rest.x2},${rest.y2})`;
    case 'timer': return `${rest.op} #${rest.id} ${rest.ms} ms`;
    case 'event': return `${rest.name}${rest.taken ? ' (taken)' : ''}`;
    default: return JSON.stringify(rest);
  }
}

export function addTrace(batch) {
  if (paused) return;
  dropped += batch.dropped || 0;
  for (const record of batch.records) {
    records.push(record);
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
  if (records.length > KEEP) records.splice(0, records.length - KEEP);
  dirty = true;
}

export function drawTrace() {
  if (!dirty) return;
  dirty = false;
  const module = $('trace-module').value, kind = $('trace-kind').value;
  const shown = records.filter((r) => (module === '*' || (r.module ?? '') === module) && (kind === '*' || r.kind === kind));
  const pane = $('trace');
  const atBottom = pane.scrollTop + pane.clientHeight >= pane.scrollHeight - 4;
  const lines = shown.slice(-SHOW).map((record) => {
    const line = document.createElement('div');
    const time = document.createElement('span');
    time.className = 't';
    time.textContent = `${String(record.t).padStart(8)} `;
    const what = document.createElement('span');
    what.className = `k-${record.kind}`;
    what.textContent = `${record.kind.padEnd(6)} ${(record.module ?? 'firmware').padEnd(9)} ${describe(record)}`;
    line.append(time, what);
    return line;
  });
  pane.replaceChildren(...lines);
  if (atBottom) pane.scrollTop = pane.scrollHeight;
  $('trace-count').textContent = `${shown.length} of ${records.length}${dropped ? ` · ${dropped} dropped` : ''}`;
}

export function setupTrace() {
  for (const id of ['trace-module', 'trace-kind']) $(id).addEventListener('change', () => { dirty = true; drawTrace(); });
  $('trace-pause').addEventListener('click', () => {
    paused = !paused;
    $('trace-pause').setAttribute('aria-pressed', String(paused));
    $('trace-pause').textContent = paused ? 'Resume' : 'Pause';
  });
  $('trace-clear').addEventListener('click', () => {
    records.length = 0;
    dropped = 0;
    dirty = true;
    drawTrace();
  });
}
