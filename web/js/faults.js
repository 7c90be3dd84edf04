// A guest fault, shown over the phone until dismissed: the crash report when the phone made
// one, else what the fault record says.
import { hex } from './format.js';

const list = document.getElementById('faults');

function reportOf(fault) {
  if (fault.report) return fault.report;
  const lines = [`${fault.module || 'The firmware'} faulted: ${fault.reason}`];
  lines.push(`pc ${hex(fault.pc)}${fault.symbol ? ` in ${fault.symbol}` : ''}`);
  if (fault.addr !== undefined && fault.addr !== null) lines.push(`address ${hex(fault.addr)}`);
  lines.push(`at t = ${fault.t} ms; the module was unloaded and the phone goes on.`);
  return lines.join('\n');
}

export function showFault(fault) {
  const item = document.createElement('section');
  item.className = 'fault';
  item.setAttribute('role', 'alert');
  const head = document.createElement('header');
  const title = document.createElement('strong');
  title.textContent = `Guest fault in ${fault.module || 'the firmware'}`;
  const dismiss = document.createElement('button');
  dismiss.type = 'button';
  dismiss.textContent = 'Dismiss';
  dismiss.addEventListener('click', () => {
    item.remove();
    list.hidden = !list.childElementCount;
  });
  head.append(title, dismiss);
  const report = document.createElement('pre');
  report.textContent = reportOf(fault);
  item.append(head, report);
  list.append(item);
  list.hidden = false;
}
