// The page: the event stream feeds the phone, the indicators, the panels and the trace.
import { connectEvents, screenshot } from './api.js';
import { KEYS, keymapLabels } from './keys.js';
import { setupPhone, showFrame, showLevels, setDisplaySize, reportErrorsTo } from './phone.js';
import { resetLevels, addLevelChanges, drawTimeline } from './timeline.js';
import { setupPanel, showState, tickClock, virtualNow } from './panel.js';
import { setupApplets, showSessions } from './applets.js';
import { setupEditor } from './editor.js';
import { setupTrace, addTrace, drawTrace } from './trace.js';
import { setupModules } from './modules.js';

const $ = (id) => document.getElementById(id);

function banner(text) {
  $('banner').textContent = text;
  $('banner').hidden = !text;
}

function showIndicators(state) {
  const vibrator = $('vibrator-indicator');
  vibrator.dataset.level = state.vibrator;
  vibrator.classList.toggle('on', state.vibrator > 0);
  $('vibrator-value').textContent = state.vibrator > 0 ? 'running' : 'off';
  const torch = $('torch-indicator');
  torch.dataset.level = state.torch;
  torch.classList.toggle('on', state.torch > 0);
  $('torch-value').textContent = `${state.torch} %`;
  $('backlight-indicator').dataset.level = state.backlight;
  $('backlight-value').textContent = state.power ? `${state.backlight} %` : 'phone off';
  showLevels(state);
}

// The keymap under the phone: the computer's keys, then the phone key they stand for. The ten
// digits take one line.
function printKeymap() {
  const entries = [];
  const add = (labels, what) => {
    const dt = document.createElement('dt');
    for (const label of labels) {
      const kbd = document.createElement('kbd');
      kbd.textContent = label;
      dt.append(kbd);
    }
    const dd = document.createElement('dd');
    dd.textContent = what;
    entries.push(dt, dd);
  };
  for (const key of KEYS) {
    if (/^\d$/.test(key.id)) {
      if (key.id === '1') add(['0', '…', '9'], 'Digits 0 to 9');
      continue;
    }
    add(keymapLabels(key), key.title || `Key ${key.label}`);
  }
  $('keymap').replaceChildren(...entries);
}

async function saveScreenshot() {
  try {
    const blob = await screenshot();
    const link = document.createElement('a');
    const stamp = new Date().toISOString().replace(/[-:]/g, '').replace('T', '-').slice(0, 15);
    link.href = URL.createObjectURL(blob);
    link.download = `phone-${stamp}.png`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  } catch (error) {
    banner(`Screenshot failed: ${error.message}`);
  }
}

function setStatus(status) {
  const labels = { live: 'live', reconnecting: 'reconnecting…', 'no-token': 'no token' };
  $('connection').textContent = labels[status] || status;
  $('connection').className = `status ${status}`;
  if (status === 'no-token') banner('This page needs its token: open the address that phonesim serve printed (http://127.0.0.1:PORT/?token=…).');
  else if (status === 'live') banner('');
}

let started = false;

function start() {
  setupPhone();
  setupTrace();
  setupEditor();
  setupModules();
  printKeymap();
  reportErrorsTo((error) => banner(error.message));
  $('shot-button').addEventListener('click', saveScreenshot);
  connectEvents({
    hello(hello) {
      setDisplaySize(hello.width, hello.height);
      setupApplets(hello.applets);
      if (!started) setupPanel(hello);
      started = true;
    },
    frame: showFrame,
    state(state) {
      showState(state);
      showIndicators(state);
      showSessions(state);
    },
    levels(levels) {
      if (levels.start) resetLevels(levels.start, levels.since);
      addLevelChanges(levels.changes);
    },
    trace: addTrace,
  }, setStatus);
  setInterval(() => {
    tickClock();
    drawTimeline(virtualNow());
    drawTrace();
  }, 200);
}

start();
