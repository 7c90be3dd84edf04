// The page: the event stream feeds the phone, the indicators, the panels and the trace.
import { connectEvents, screenshot, startRecording, stopRecording } from './api.js';
import { KEYS, keymapLabels } from './keys.js';
import { setupPhone, showFrame, showLevels, setDisplaySize, reportErrorsTo } from './phone.js';
import { resetLevels, addLevelChanges, drawTimeline } from './timeline.js';
import { setupPanel, showState, tickClock, virtualNow, setLive, say as sayInPanel } from './panel.js';
import { setupApplets, showSessions } from './applets.js';
import { setupEditor, showFiles, refreshFiles } from './editor.js';
import { setupTrace, addTrace, drawTrace, clearTrace, dropTraceAfter } from './trace.js';
import { setupEventsConsole, logEvent, logFault, logError, forgetFaultsAfter } from './events_console.js';
import { setupRewind, showTimeline, drawRewind } from './rewind.js';
import { setupModules } from './modules.js';
import { setupPlayer } from './player.js';
import { saveBlob } from './save.js';
import { showProfiles } from './profiles.js';
import { describeReload } from './reload.js';

const $ = (id) => document.getElementById(id);

// This tab's name for the server, kept across a reload of the tab: a recording belongs to it.
const TAB = sessionStorage.getItem('phone.tab') ||
  `tab-${Math.random().toString(36).slice(2, 10)}${Date.now().toString(36)}`;
sessionStorage.setItem('phone.tab', TAB);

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
    logError(error, 'Screenshot failed');
  }
}

// Record: the server keeps the display's frames with their timing until Stop gives the GIF. A
// recording belongs to the tab that started it; another tab can take it over only when asked.
let recordingState = { recording: false, recordingOwner: null };
let ownedRecording = false;  // this tab started the recording that runs

async function toggleRecording() {
  const button = $('record-button');
  const { recording, recordingOwner } = recordingState;
  const mine = recording && recordingOwner === TAB;
  if (recording && !mine && !window.confirm('Another tab is recording the display. Stop its recording and save the GIF here?')) return;
  button.disabled = true;
  try {
    if (recording) {
      ownedRecording = false;
      saveBlob(await stopRecording(TAB, !mine), `phone-${stamp()}.gif`);
    } else {
      await startRecording(TAB);
      ownedRecording = true;
    }
  } catch (error) {
    logError(error, 'Recording failed');
  } finally {
    button.disabled = false;
  }
}

function showRecording(state) {
  recordingState = state;
  const mine = state.recording && state.recordingOwner === TAB;
  if (ownedRecording && !mine) {
    ownedRecording = false;
    logEvent({ level: 'warning', title: 'Your recording of the display was stopped and saved by another tab' });
  }
  const button = $('record-button');
  button.setAttribute('aria-pressed', String(mine));
  button.textContent = !state.recording ? 'Record' : mine ? 'Stop and save GIF' : 'Recording in another tab';
  button.classList.toggle('elsewhere', state.recording && !mine);
  button.title = state.recording && !mine
    ? 'Another tab is recording the display: click to stop it and save the GIF here'
    : 'Record the display with its timing; stop to save an animated GIF';
}

let lastStatus = 'live';

// Disconnected: the clock stops, the display greys, the controls rest until the stream is back.
function setStatus(status) {
  const labels = { live: 'live', held: 'held by the debugger', offline: 'disconnected · reconnecting…', 'no-token': 'no token' };
  $('connection').textContent = labels[status] || status;
  $('connection').className = `status ${status}`;
  document.body.classList.toggle('offline', status !== 'live');
  // Controls that ask the server for something rest; the zoom, the trace and the events console
  // work without it.
  const resting = document.querySelectorAll(':is(main, .actions) :is(button, input, select, textarea):not(#zoom *, #trace-card *, #events-card *, #events-button)');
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
  const said = {
    'no-token': 'This page needs its token: open the address that phonesim serve printed (http://127.0.0.1:PORT/?token=…). The page tries again every few seconds.',
    offline: 'phonesim serve cannot be reached: it has stopped, or the network is down. The page reconnects by itself when it is back.',
    held: 'gdb holds the phone: its time stands still and it takes no input until the debugger lets it go on.',
  }[status];
  $('connection').title = said || '';
  if (said && status !== lastStatus) logEvent({ level: status === 'no-token' ? 'error' : 'warning', title: said });
  lastStatus = status;
}

let started = false;

function start() {
  setupPhone();
  setupTrace();
  setupEditor();
  setupModules();
  setupEventsConsole();
  setupPlayer();
  setupRewind((error) => logError(error, 'Going back failed'));
  printKeymap();
  reportErrorsTo((error) => logError(error));
  $('shot-button').addEventListener('click', saveScreenshot);
  $('record-button').addEventListener('click', toggleRecording);
  connectEvents({
    hello(hello) {
      setDisplaySize(hello.width, hello.height);
      showProfiles(hello, (text, ok) => { if (ok) clearTrace(); sayInPanel(text, ok); });
      setupApplets(hello.applets);
      const past = hello.timeline?.mode === 'past';
      if (past) {  // the phone as it was at a moment: the trace and the faults up to it
        dropTraceAfter(hello.now);
        forgetFaultsAfter(hello.now);
      }
      for (const fault of hello.faults || []) logFault(fault, { before: !started });
      if (!started) setupPanel(hello);
      else if (hello.now < virtualNow() && !past) clearTrace();  // a fresh phone: its time starts again
      else refreshFiles();
      if (hello.timeline) showTimeline(hello.timeline);
      started = true;
    },
    applets: (catalogue) => setupApplets(catalogue.applets),
    reload(reload) {
      const { text, ok } = describeReload(reload);
      sayInPanel(text, ok);
      if (!ok) logEvent({ level: 'warning', title: text });
    },
    fault: logFault,
    files: showFiles,
    frame: showFrame,
    state(state) {
      // A debugger's hold: the state is the one the phone stopped in, the controls rest.
      if (Boolean(state.held) !== (lastStatus === 'held')) setStatus(state.held ? 'held' : 'live');
      if (state.held) $('connection').title = `Stopped in the debugger (${state.held.stop}) at ${state.held.pc}`;
      showState(state);
      showRecording(state);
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
    drawRewind();
    drawTrace();
  }, 200);
}

start();
