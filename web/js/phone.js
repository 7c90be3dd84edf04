// The phone in the page: the live display, the keypad under the mouse, the computer's keyboard,
// and the vibrator, torch and backlight on its body.
import { KEYS, byId, keyForEvent, keymapLabels } from './keys.js';
import { sendKey } from './api.js';

const display = document.getElementById('display');
const context = display.getContext('2d');
const phoneBody = document.getElementById('phone');

// What the browser test reads: when a key went down and when frames were drawn.
export const probe = { lastKeyAt: 0, frames: 0, lastFrameAt: 0, lastSeq: -1, lastArrivedAt: 0 };
window.phoneProbe = probe;

let onError = () => {};
export function reportErrorsTo(handler) { onError = handler; }

// ---- keys ----

const held = new Map();    // key id -> what holds it: 'mouse' or a keyboard code
const buttons = new Map(); // key id -> its button

function keyDown(id, holder) {
  if (held.has(id)) return;
  held.set(id, holder);
  probe.lastKeyAt = performance.now();
  buttons.get(id)?.classList.add('held');
  sendKey(id, 'down').catch(onError);
}

function keyUp(id) {
  if (!held.has(id)) return;
  held.delete(id);
  buttons.get(id)?.classList.remove('held');
  sendKey(id, 'up').catch(onError);
}

function releaseAll() {
  for (const id of [...held.keys()]) keyUp(id);
}

function powerIcon() {
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('aria-hidden', 'true');
  const path = document.createElementNS('http://www.w3.org/2000/svg', 'path');
  path.setAttribute('d', 'M8 1.5v6M4.2 3.6a5.5 5.5 0 1 0 7.6 0');
  path.setAttribute('fill', 'none');
  path.setAttribute('stroke', 'currentColor');
  path.setAttribute('stroke-width', '1.8');
  path.setAttribute('stroke-linecap', 'round');
  svg.append(path);
  return svg;
}

function keyButton(id, className = '') {
  const key = byId.get(id);
  const button = document.createElement('button');
  button.type = 'button';
  button.className = `key ${className}`.trim();
  button.dataset.key = id;
  button.title = `${key.title || 'Key ' + key.label} (${keymapLabels(key).join(' or ')})`;
  // Symbols get their title as their name; a key with a visible word or digit keeps it first.
  if (!/[0-9A-Za-z]/.test(key.label)) button.setAttribute('aria-label', key.title);
  else if (key.title) button.setAttribute('aria-label', `${key.label}: ${key.title}`);
  button.tabIndex = -1;  // the keyboard reaches these keys through the display
  button.append(id === 'POWER' ? powerIcon() : key.label);
  if (key.sub !== undefined) {
    const sub = document.createElement('small');
    sub.textContent = key.sub || '\u00a0';
    button.append(sub);
  }
  // A click on a key gives the display the focus, so the keyboard goes on where the mouse began.
  button.addEventListener('mousedown', (event) => event.preventDefault());
  button.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    display.focus({ preventScroll: true });
    button.setPointerCapture(event.pointerId);
    keyDown(id, 'mouse');
  });
  for (const end of ['pointerup', 'pointercancel', 'lostpointercapture']) {
    button.addEventListener(end, () => { if (held.get(id) === 'mouse') keyUp(id); });
  }
  button.addEventListener('contextmenu', (event) => event.preventDefault());
  buttons.set(id, button);
  return button;
}

function buildKeypad() {
  const keypad = document.getElementById('keypad');
  const nav = document.createElement('div');
  nav.className = 'nav';
  const joystick = document.createElement('div');
  joystick.className = 'joystick';
  joystick.append(keyButton('UP', 'up'), keyButton('LEFT', 'left'), keyButton('ENTER', 'ok'),
    keyButton('RIGHT', 'right'), keyButton('DOWN', 'down'));
  nav.append(keyButton('LEFT_SOFT', 'soft l'), joystick, keyButton('RIGHT_SOFT', 'soft r'),
    keyButton('BACK', 'back'), keyButton('POWER', 'power'));
  keypad.append(nav);
  for (const key of KEYS.filter((k) => k.group === 'digit')) keypad.append(keyButton(key.id));
  document.getElementById('side-left').append(keyButton('VOL_UP'), keyButton('VOL_DOWN'));
  document.getElementById('side-right').append(keyButton('PLAY'), keyButton('CAMERA'));
}

// The keyboard model: the display takes the phone's keys while it has the focus (a click on it
// or on a key of the keypad, or Tab to it), and says so; Esc gives the keys back to the page,
// where every key does what it does on any page (Enter presses a focused button).
function showKeysState(toPhone) {
  phoneBody.classList.toggle('keys-to-phone', toPhone);
  document.getElementById('keys-state').textContent = toPhone
    ? 'Keys go to the phone · Esc: back to the page'
    : 'Click the display to type on the phone';
}

function releaseKeyboard() {
  for (const [id, holder] of held) if (holder !== 'mouse') keyUp(id);
}

function wireKeyboard() {
  display.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      display.blur();
      return;
    }
    if (document.body.classList.contains('offline')) return;
    const key = keyForEvent(event);
    if (!key) return;
    event.preventDefault();
    if (event.repeat || held.has(key.id)) return;  // the phone makes its own repeats
    keyDown(key.id, event.code);
  });
  // A key let go after the focus left is still let go on the phone.
  document.addEventListener('keyup', (event) => {
    for (const [id, holder] of held) if (holder === event.code) { keyUp(id); event.preventDefault(); }
  });
  display.addEventListener('focus', () => showKeysState(true));
  display.addEventListener('blur', () => {
    releaseKeyboard();
    showKeysState(false);
  });
  showKeysState(false);
  window.addEventListener('blur', releaseAll);
  document.addEventListener('visibilitychange', () => { if (document.hidden) releaseAll(); });
}

// ---- display ----

let picture = null;  // ImageData of the display's size, reused frame after frame

function draw(frame) {
  if (!picture || picture.width !== frame.width || picture.height !== frame.height) {
    picture = new ImageData(frame.width, frame.height);
  }
  const rgb = atob(frame.rgb), pixels = picture.data;
  for (let i = 0, j = 0; j < pixels.length; i += 3, j += 4) {
    pixels[j] = rgb.charCodeAt(i);
    pixels[j + 1] = rgb.charCodeAt(i + 1);
    pixels[j + 2] = rgb.charCodeAt(i + 2);
    pixels[j + 3] = 255;
  }
  context.putImageData(picture, 0, 0);
}

// Frames are the display's RGB bytes in base64; the server sends only the newest when the page
// falls behind, so each is drawn as it comes.
export function showFrame(frame) {
  probe.lastArrivedAt = performance.now();
  try {
    draw(frame);
  } catch (error) {
    onError(error);
    return;
  }
  probe.frames++;
  probe.lastFrameAt = performance.now();
  probe.lastSeq = frame.seq;
  display.dataset.seq = frame.seq;
}

export function setDisplaySize(width, height) {
  if (display.width !== width || display.height !== height) {
    display.width = width;
    display.height = height;
  }
  applyZoom(currentZoom);
}

// ---- zoom ----

let currentZoom = Number(localStorage.getItem('phone.zoom')) || 0;

// The largest zoom, in quarter steps from ½× to 4×, at which the whole phone fits the room its
// column has: the window's height below the top bar, and its share of the width (or, with
// onlyWidth, the width alone: a fixed zoom is never wider than the window).
function fittingZoom(onlyWidth = false) {
  const column = phoneBody.parentElement;
  const chromeHeight = phoneBody.offsetHeight - display.clientHeight;
  const chromeWidth = phoneBody.offsetWidth - display.clientWidth;
  const zoomRow = document.getElementById('zoom').offsetHeight + 40;
  const roomHeight = window.innerHeight - column.getBoundingClientRect().top - chromeHeight - zoomRow;
  const stacked = window.matchMedia('(max-width: 900px)').matches;
  const roomWidth = (stacked ? column.clientWidth : window.innerWidth * 0.45) - chromeWidth - 24;
  if (onlyWidth) {
    // Beside the panels, a fixed zoom leaves them a column of 420 px; stacked, the column is all.
    const room = (stacked ? column.clientWidth : window.innerWidth - 420) - chromeWidth - 24;
    return Math.max(0.5, Math.floor((room / display.width) * 4) / 4);
  }
  const z = Math.min(roomHeight / display.height, roomWidth / display.width);
  return Math.max(0.5, Math.min(4, Math.floor(z * 4) / 4));
}

function applyZoom(zoom) {
  const z = zoom ? Math.min(zoom, fittingZoom(true)) : fittingZoom();
  document.getElementById('zoom').title = zoom && z < zoom ? `${zoom}× is wider than the window: shown at ${z}×` : '';
  phoneBody.style.setProperty('--display-w', `${display.width * z}px`);
  phoneBody.style.setProperty('--display-h', `${display.height * z}px`);
  for (const button of document.querySelectorAll('#zoom button')) {
    button.setAttribute('aria-pressed', String(Number(button.dataset.zoom) === zoom));
  }
}

function buildZoom() {
  const zoom = document.getElementById('zoom');
  zoom.append('Zoom');
  for (const z of [0, 1, 2, 3, 4]) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.zoom = z;
    button.textContent = z ? `${z}×` : 'fit';
    button.addEventListener('click', () => {
      currentZoom = z;
      localStorage.setItem('phone.zoom', String(z));
      applyZoom(z);
    });
    zoom.append(button);
  }
  window.addEventListener('resize', () => applyZoom(currentZoom));
}

// ---- the phone's hardware on its body ----

export function showLevels(state) {
  phoneBody.classList.toggle('buzzing', state.vibrator > 0);
  document.getElementById('vibe-led').classList.toggle('on', state.vibrator > 0);
  const torch = document.getElementById('torch-led');
  torch.classList.toggle('on', state.torch > 0);
  torch.style.setProperty('--torch', String(state.torch / 100));
}

export function setupPhone() {
  buildKeypad();
  buildZoom();
  wireKeyboard();
  applyZoom(currentZoom);
}
