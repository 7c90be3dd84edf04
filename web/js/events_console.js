// The events console: faults, errors and warnings in one list, newest first, with a count. Each
// entry has its full report behind a fold, a copy button and, for a fault, a link to its record
// in the trace. It sits in a card of fixed height, so it never moves the layout or covers the
// display. Faults from before the page was opened come with the server's history.
import { hex } from './format.js';
import { showInTrace } from './trace.js';

const $ = (id) => document.getElementById(id);
const KEEP = 200;            // entries kept; older ones leave the list
const seenFaults = new Set();  // faults already listed, by what tells one from another

let count = 0;

function faultKey(fault) {
  return `${fault.t}|${fault.module}|${fault.pc}|${fault.reason}`;
}

function faultReport(fault) {
  if (fault.report) return fault.report;
  const lines = [`${fault.module || 'The firmware'} faulted: ${fault.reason}`];
  lines.push(`pc ${hex(fault.pc)}${fault.symbol ? ` in ${fault.symbol}` : ''}`);
  if (fault.addr !== undefined && fault.addr !== null) lines.push(`address ${hex(fault.addr)}`);
  lines.push(`at t = ${fault.t} ms; the module was unloaded and the phone goes on.`);
  return lines.join('\n');
}

function button(text, label, onClick) {
  const element = document.createElement('button');
  element.type = 'button';
  element.textContent = text;
  element.setAttribute('aria-label', label);
  element.addEventListener('click', onClick);
  return element;
}

// level: 'fault', 'error', 'warning' or 'info'; detail: the full text behind the fold.
export function logEvent({ level, title, detail = '', when = new Date().toLocaleTimeString('en-GB'), traceSearch = null, fault = null }) {
  const item = document.createElement('li');
  item.className = `event ${level}`;
  if (fault) {
    item.dataset.t = String(fault.t);
    item.dataset.fault = faultKey(fault);
  }
  const head = document.createElement('div');
  head.className = 'event-head';
  const badge = document.createElement('span');
  badge.className = 'event-level';
  badge.textContent = level;
  const text = document.createElement('span');
  text.className = 'event-title';
  text.textContent = title;
  const time = document.createElement('span');
  time.className = 'event-time dim';
  time.textContent = when;
  head.append(badge, text, time);
  const copy = button('Copy', `Copy: ${title}`, async () => {
    try {
      await navigator.clipboard.writeText(`${title}\n${detail}`.trim());
      copy.textContent = 'Copied';
    } catch {
      copy.textContent = 'Copy failed';
    }
    setTimeout(() => { copy.textContent = 'Copy'; }, 1500);
  });
  head.append(copy);
  if (traceSearch) head.append(button('In the trace', `Show ${title} in the trace`, () => showInTrace(traceSearch)));
  item.append(head);
  if (detail) {
    const fold = document.createElement('details');
    const summary = document.createElement('summary');
    summary.textContent = level === 'fault' ? 'Crash report' : 'Details';
    const pre = document.createElement('pre');
    pre.textContent = detail;
    fold.append(summary, pre);
    item.append(fold);
  }
  $('events-list').prepend(item);
  while ($('events-list').childElementCount > KEEP) $('events-list').lastElementChild.remove();
  count++;
  $('events-empty').hidden = true;
  $('events-count').textContent = String(count);
  $('events-button').classList.toggle('has-faults', $('events-list').querySelector('.fault, .error') !== null);
}

// A fault record from the trace, live or from the history the server kept; each is listed once.
export function logFault(fault, { before = false } = {}) {
  const key = faultKey(fault);
  if (seenFaults.has(key)) return;
  seenFaults.add(key);
  logEvent({
    level: 'fault',
    title: `Guest fault in ${fault.module || 'the firmware'}: ${fault.reason}${before ? ' (before this page opened)' : ''}`,
    detail: faultReport(fault),
    when: `t = ${(fault.t / 1000).toFixed(1)} s`,
    traceSearch: hex(fault.pc),
    fault,
  });
}

// The phone went back to virtual time t: the faults after it have not happened there.
export function forgetFaultsAfter(t) {
  for (const item of $('events-list').querySelectorAll('li[data-fault]')) {
    if (Number(item.dataset.t) <= t) continue;
    seenFaults.delete(item.dataset.fault);
    item.remove();
    count--;
  }
  $('events-count').textContent = String(count);
  $('events-empty').hidden = $('events-list').childElementCount > 0;
  $('events-button').classList.toggle('has-faults', $('events-list').querySelector('.fault, .error') !== null);
}

export function logError(error, what = '') {
  logEvent({ level: 'error', title: what ? `${what}: ${error.message}` : error.message, detail: error.stack || '' });
}

export function setupEventsConsole() {
  $('events-button').addEventListener('click', () => {
    $('events-card').scrollIntoView({ block: 'nearest' });
    $('events-list').focus({ preventScroll: true });
  });
  $('events-clear').addEventListener('click', () => {
    $('events-list').replaceChildren();
    count = 0;
    $('events-count').textContent = '0';
    $('events-empty').hidden = false;
    $('events-button').classList.remove('has-faults');
  });
}
