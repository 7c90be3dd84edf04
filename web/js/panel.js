// The control panel: every control writes a scenario line, so what a person does here is what
// the downloaded scenario replays. Also the clock readout and the free command line.
import { runCommand, setClock, restart, quoted, saveState, loadState } from './api.js';
import { clearTrace } from './trace.js';

const $ = (id) => document.getElementById(id);
const pad = (n, width = 2) => String(n).padStart(width, '0');

let last = null;       // the latest state, with the time it arrived
let receivedAt = 0;
let frozenAt = null;   // the virtual time when the server went away, while it is away

// The phone's event indicators by bit, named as the icon each one shows.
const EVENTS = ['info', 'missed call', 'message', 'e-mail', 'voice mail', 'alarm', 'calendar', 'missed event',
  'separator', 'bluetooth', 'headset', 'battery', 'vibrate', 'call', 'ringing', 'music', 'radio', 'charging',
  'key lock', 'silent'];

export function say(text, ok) {
  const result = $('command-result');
  result.textContent = text;
  result.className = `result ${ok ? 'ok' : 'error'}`;
}

// Runs a scenario line; failures show their message as `phonesim run` would print it.
export async function run(line) {
  try {
    await runCommand(line);
    say(`✓ ${line.split('\n')[0]}`, true);
    return true;
  } catch (error) {
    say(error.message, false);
    return false;
  }
}

async function clock(change, label) {
  try {
    await setClock(change);
    say(`✓ ${label}`, true);
  } catch (error) {
    say(error.message, false);
  }
}

function frequencyWord(text) {
  return text.trim().replace(',', '.');
}

function buildEventBits() {
  const bits = $('event-bits');
  EVENTS.forEach((name, bit) => {
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.dataset.bit = bit;
    label.append(box, name);
    label.title = `bit ${bit} (0x${(1 << bit).toString(16).toUpperCase()})`;
    box.addEventListener('change', () => {
      let word = last ? last.missedEvents >>> 0 : 0;
      word = box.checked ? (word | (1 << bit)) >>> 0 : (word & ~(1 << bit)) >>> 0;
      run(`events 0x${word.toString(16).toUpperCase()}`);
    });
    bits.append(label);
  });
}

const hexByte = (b) => b.toString(16).toUpperCase().padStart(2, '0');

// The cell as Noctavo shows it, CELL:AREA, is bytes 7 and 8, then 1 and 0, of the record.
function cellLine() {
  const bytes = (last?.cell || Array(9).fill(0)).slice();
  const id = $('cell-id').value.trim(), area = $('cell-area').value.trim();
  if (!/^[0-9a-f]{4}$/i.test(id) || !/^[0-9a-f]{4}$/i.test(area)) return null;
  bytes[7] = parseInt(id.slice(0, 2), 16);
  bytes[8] = parseInt(id.slice(2), 16);
  bytes[1] = parseInt(area.slice(0, 2), 16);
  bytes[0] = parseInt(area.slice(2), 16);
  return `cell ${bytes.map(hexByte).join(' ')}`;
}

export function setupPanel(hello) {
  const formats = $('date-format');
  for (const format of hello.dateFormats || []) {
    const option = document.createElement('option');
    option.value = format.name;
    option.textContent = `${format.name}  (${format.example})`;
    formats.append(option);
  }
  formats.addEventListener('change', () => run(`dateformat ${formats.value}`));
  $('time-format').addEventListener('change', () => run(`timeformat ${$('time-format').value}`));

  for (const id of ['clock-date', 'clock-time']) $(id).addEventListener('input', () => { $(id).dataset.edited = '1'; });
  const followAgain = () => { for (const id of ['clock-date', 'clock-time']) delete $(id).dataset.edited; };
  $('clock-set').addEventListener('click', () => {
    const time = $('clock-time').value.length === 5 ? `${$('clock-time').value}:00` : $('clock-time').value;
    run(`clock ${$('clock-date').value} ${time}`);
    followAgain();
  });
  $('clock-now').addEventListener('click', () => {
    followAgain();
    const d = new Date();
    run(`clock ${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`);
  });
  $('speed').addEventListener('change', () => clock({ speed: Number($('speed').value) }, `speed ${$('speed').value}×`));
  $('pause').addEventListener('click', () => {
    const paused = $('pause').getAttribute('aria-pressed') !== 'true';
    clock({ paused }, paused ? 'paused' : 'running');
  });
  for (const button of document.querySelectorAll('[data-step]')) {
    button.addEventListener('click', () => clock({ step: Number(button.dataset.step) }, `stepped ${button.textContent}`));
  }
  for (const button of document.querySelectorAll('[data-command]')) {
    button.addEventListener('click', () => run(button.dataset.command));
  }
  $('restart').addEventListener('click', async () => {
    if (!window.confirm('Restart the phone? This session, its recorded scenario and the trace are discarded.')) return;
    try {
      await restart();
      clearTrace();
      say('✓ a fresh phone', true);
    } catch (error) {
      say(error.message, false);
    }
  });
  $('save-state').addEventListener('click', async () => {
    try {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(await saveState());
      link.download = 'phone.state';
      link.click();
      URL.revokeObjectURL(link.href);
      say('✓ the phone saved as phone.state', true);
    } catch (error) {
      say(error.message, false);
    }
  });
  $('load-state').addEventListener('click', () => $('load-state-file').click());
  $('load-state-file').addEventListener('change', async () => {
    const file = $('load-state-file').files[0];
    $('load-state-file').value = '';
    if (!file) return;
    try {
      await loadState(file);
      clearTrace();
      say(`✓ the phone loaded from ${file.name}`, true);
    } catch (error) {
      say(error.message, false);
    }
  });
  $('keylock').addEventListener('change', () => run(`keylock ${$('keylock').checked ? 'on' : 'off'}`));
  $('silent').addEventListener('change', () => run(`profile ${$('silent').checked ? 'silent' : 'normal'}`));

  $('battery-percent').addEventListener('input', () => { $('battery-percent-value').textContent = `${$('battery-percent').value} %`; });
  $('battery-percent').addEventListener('change', () => run(`battery percent=${$('battery-percent').value}`));
  $('charging').addEventListener('change', () => run(`battery charging=${$('charging').checked ? 'on' : 'off'}`));
  $('battery-set').addEventListener('click', () => run(
    `battery percent=${$('battery-percent').value} current=${Number($('battery-current').value) | 0} temp=${Number($('battery-temp').value) | 0}`));

  buildEventBits();
  $('events-set').addEventListener('click', () => run(`events ${$('events-word').value.trim()}`));
  $('cell-set').addEventListener('click', () => {
    const line = cellLine();
    if (line) run(line);
    else say('The cell and the area are four hexadecimal digits each, e.g. 1A2B and 3C4D', false);
  });
  $('cell-bytes-set').addEventListener('click', () => run(`cell ${$('cell-bytes').value.trim().split(/[\s,]+/).join(' ')}`));
  $('audio-play').addEventListener('click', () => run(`audio play ${quoted($('audio-path').value)}`));
  $('radio-on').addEventListener('click', () => run(`radio on ${frequencyWord($('radio-frequency').value)}`));
  $('preset-set').addEventListener('click', () => run(
    `radio preset ${$('preset-number').value} ${frequencyWord($('preset-frequency').value)} ${quoted($('preset-name').value)}`));

  const history = [];
  let back = 0;
  $('command-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    const line = $('command-line').value.trim();
    if (!line) return;
    history.push(line);
    back = 0;
    if (await run(line)) $('command-line').value = '';
  });
  $('command-line').addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
    back = Math.max(0, Math.min(history.length, back + (event.key === 'ArrowUp' ? 1 : -1)));
    $('command-line').value = back ? history[history.length - back] : '';
    event.preventDefault();
  });
}

function setChecked(id, value) {
  if (document.activeElement !== $(id)) $(id).checked = value;
}

function badge(id, on, text) {
  $(id).textContent = text;
  $(id).classList.toggle('on', on);
}

export function showState(state) {
  const first = !last;
  last = state;
  receivedAt = performance.now();
  $('pause').setAttribute('aria-pressed', String(state.paused));
  $('pause').textContent = state.paused ? 'Resume' : 'Pause';
  $('pace').textContent = state.paused ? 'paused' : `${state.speed}×`;
  $('pace').classList.toggle('on', !state.paused);
  if (document.activeElement !== $('speed')) $('speed').value = String(state.speed);
  setChecked('keylock', state.keyLocked);
  setChecked('silent', state.profile === 'silent');
  setChecked('charging', state.battery.charging !== 0);
  if (document.activeElement !== $('battery-percent')) {
    $('battery-percent').value = state.battery.percent;
    $('battery-percent-value').textContent = `${state.battery.percent} %`;
  }
  if (first || document.activeElement !== $('battery-current')) $('battery-current').value = state.battery.current;
  if (first || document.activeElement !== $('battery-temp')) $('battery-temp').value = state.battery.temperature;
  for (const box of document.querySelectorAll('#event-bits input')) {
    box.checked = (state.missedEvents >>> Number(box.dataset.bit)) & 1;
    box.parentElement.classList.toggle('set', box.checked);
  }
  if (document.activeElement !== $('events-word')) $('events-word').value = `0x${(state.missedEvents >>> 0).toString(16).toUpperCase()}`;
  const cell = state.cell;
  $('cell-fields').disabled = !cell;
  if (cell) {
    if (document.activeElement !== $('cell-id')) $('cell-id').value = hexByte(cell[7]) + hexByte(cell[8]);
    if (document.activeElement !== $('cell-area')) $('cell-area').value = hexByte(cell[1]) + hexByte(cell[0]);
    if (document.activeElement !== $('cell-bytes')) $('cell-bytes').value = cell.map(hexByte).join(' ');
  }
  if (document.activeElement !== $('date-format')) $('date-format').value = state.dateFormat;
  if (document.activeElement !== $('time-format')) $('time-format').value = state.timeFormat;
  $('restart').classList.toggle('primary', !state.power);
  // What is on top: a menu or a message over the screensaver is what the display shows.
  const screen = !state.power ? 'off' : state.powerMenu ? 'power menu' : state.menu !== null && state.menu !== undefined
    ? 'menu' : state.boxes.length ? 'message' : state.screensaver ? 'screensaver' : 'standby';
  badge('screen-mode', screen === 'screensaver', screen);
  $('screen-mode').title = state.menu ? `menu: ${state.menu}` : '';
  badge('audio-state', state.audio, state.audio ? 'playing' : 'stopped');
  badge('radio-state', state.radio > 0, state.radio ? `${(state.radio / 10).toFixed(1)} MHz` : 'off');
  badge('video-state', state.video, state.video ? 'playing' : 'stopped');
}

// The clock fields follow the phone's clock, each until it is edited (or while it has the
// focus), so changing only the date and pressing Set clock keeps the time running.
function followClock(shown) {
  const fields = [['clock-date', `${shown.getUTCFullYear()}-${pad(shown.getUTCMonth() + 1)}-${pad(shown.getUTCDate())}`],
    ['clock-time', `${pad(shown.getUTCHours())}:${pad(shown.getUTCMinutes())}:${pad(shown.getUTCSeconds())}`]];
  for (const [id, value] of fields) {
    if (!$(id).dataset.edited && document.activeElement !== $(id) && $(id).value !== value) $(id).value = value;
  }
}

// The phone's virtual time now, counted on from the last state (frozen while the server is away).
export function virtualNow() {
  if (!last) return 0;
  if (frozenAt !== null) return frozenAt;
  return last.now + (last.paused ? 0 : (performance.now() - receivedAt) * last.speed);
}

export function setLive(live) {
  if (live) frozenAt = null;
  else if (frozenAt === null) frozenAt = virtualNow();
}

export function tickClock() {
  if (!last) return;
  const now = virtualNow();
  const c = last.clock;
  const shown = new Date(Date.UTC(c.year, c.month - 1, c.day, c.hour, c.minute, c.second) + (now - last.now));
  $('phone-time').textContent = `${pad(shown.getUTCHours())}:${pad(shown.getUTCMinutes())}:${pad(shown.getUTCSeconds())}`;
  $('phone-date').textContent = shown.toLocaleDateString('en-GB', { weekday: 'short', day: 'numeric', month: 'short', year: 'numeric', timeZone: 'UTC' });
  $('virtual-time').textContent = `t = ${(now / 1000).toFixed(1)} s`;
  followClock(shown);
}
