// The page: the event stream feeds the phone, the indicators, the panels and the trace.
import { connectEvents, screenshot, startRecording, stopRecording } from './api.js';
import { KEYS, keymapLabels } from './keys.js';
import { setupPhone, showFrame, showLevels, setDisplaySize, reportErrorsTo } from './phone.js';
import { resetLevels, addLevelChanges, drawTimeline } from './timeline.js';
import { setupPanel, showState, tickClock, virtualNow, setLive, say as sayInPanel } from './panel.js';
import { setupApplets, showSessions } from './applets.js';
import { setupEditor, showFiles, refreshFiles } from './editor.js';
import { setupTrace, addTrace, drawTrace, clearTrace } from './trace.js';
import { showFault } from './faults.js';
import { setupModules } from './modules.js';
import { saveBlob } from './save.js';
import { showProfiles } from './profiles.js';
import { describeReload } from './reload.js';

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

const stamp = () => new Date().toISOString().replace(/[-:]/g, '').replace('T', '-').slice(0, 15);

async function saveScreenshot() {
  try {
    saveBlob(await screenshot(), `phone-${stamp()}.png`);
  } catch (error) {
    banner(`Screenshot failed: ${error.message}`);
  }
}

// Record: the server keeps the display's frames with their timing until Stop gives the GIF.
async function toggleRecording() {
  const button = $('record-button');
  const recording = button.getAttribute('aria-pressed') === 'true';
  button.disabled = true;
  try {
    if (recording) saveBlob(await stopRecording(), `phone-${stamp()}.gif`);
    else await startRecording();
    showRecording(!recording);
  } catch (error) {
    banner(`Recording failed: ${error.message}`);
  } finally {
    button.disabled = false;
  }
}

function showRecording(on) {
  $('record-button').setAttribute('aria-pressed', String(on));
  $('record-button').textContent = on ? 'Stop and save GIF' : 'Record';
}

// Disconnected: the clock stops, the display greys, the controls rest until the stream is back.
function setStatus(status) {
  const labels = { live: 'live', offline: 'disconnected · reconnecting…', 'no-token': 'no token' };
  $('connection').textContent = labels[status] || status;
  $('connection').className = `status ${status}`;
  document.body.classList.toggle('offline', status !== 'live');
  // Controls that ask the server for something rest; the zoom, the trace and a fault's Dismiss
  // work without it.
  const resting = document.querySelectorAll(':is(main, .actions) :is(button, input, select, textarea):not(#zoom *, #trace-card *, .fault *)');
  for (const control of resting) {
    if (status === 'live') {
      if (control.dataset.offline) control.disabled = false;
      delete control.dataset.offline;
    } else if (!control.disabled) {
      control.dataset.offline = '1';
      control.disabled = true;
    }
  }
  setLive(status === 'live');
  tickClock();  // show the time it froze at now, not one a tick older that would move on later
  if (status === 'no-token') banner('This page needs its token: open the address that phonesim serve printed (http://127.0.0.1:PORT/?token=…).');
  else if (status === 'offline') banner('phonesim serve cannot be reached: it has stopped, or the network is down. The page reconnects by itself when it is back.');
  else banner('');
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
  $('record-button').addEventListener('click', toggleRecording);
  connectEvents({
    hello(hello) {
      setDisplaySize(hello.width, hello.height);
      showProfiles(hello, (text, ok) => { if (ok) clearTrace(); sayInPanel(text, ok); });
      setupApplets(hello.applets);
      if (!started) setupPanel(hello);
      else if (hello.now < virtualNow()) clearTrace();  // a fresh phone: its time starts again
      else refreshFiles();
      started = true;
    },
    applets: (catalogue) => setupApplets(catalogue.applets),
    reload(reload) {
      const { text, ok } = describeReload(reload);
      sayInPanel(text, ok);
    },
    fault: showFault,
    files: showFiles,
    frame: showFrame,
    state(state) {
      showState(state);
      showRecording(state.recording);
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
