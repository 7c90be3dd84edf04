// The scenario player: a scenario opened or pasted, then played, paused or stepped line by line
// on the phone through the same runner as `phonesim run`. Each line shows what became of it:
// done, an expectation that held or failed, or the error that ended the play. The frames come
// as for anything else done on the phone.
import { player } from './api.js';
import { logError } from './events_console.js';

const $ = (id) => document.getElementById(id);
const PACE_MS = 50;  // between lines while playing, so each frame is seen

let playing = false;
let current = null;  // the player's state as last answered

function show(state) {
  current = state;
  const items = state.lines.map((line, i) => {
    const item = document.createElement('li');
    item.className = line.status;
    item.classList.toggle('current', i === state.next && !state.finished);
    if (i === state.next && !state.finished) item.setAttribute('aria-current', 'step');
    const number = document.createElement('span');
    number.className = 'n';
    number.textContent = String(line.line);
    const text = document.createElement('span');
    text.textContent = line.text;
    item.append(number, text);
    if (line.message) {
      const why = document.createElement('span');
      why.className = 'why';
      why.textContent = `— ${line.message}`;
      item.append(why);
    }
    return item;
  });
  $('player-lines').replaceChildren(...items);
  $('player-lines').children[Math.min(state.next, items.length - 1)]?.scrollIntoView({ block: 'nearest' });
  const done = Math.min(state.next, state.lines.length);
  $('player-summary').textContent = `${state.name}: ${done} of ${state.lines.length} lines · ${state.held} held, ${state.failed} failed` +
    (state.error ? ' · ended by an error' : state.finished ? ' · finished' : '');
  $('player-play').disabled = playing || state.finished;
  $('player-step').disabled = playing || state.finished;
  $('player-pause').disabled = !playing;
}

async function act(body) {
  try {
    show(await player(body));
    return true;
  } catch (error) {
    $('player-summary').textContent = error.message;
    logError(error, 'Scenario player');
    return false;
  }
}

async function play() {
  playing = true;
  show(current);
  while (playing && current && !current.finished) {
    if (!(await act({ action: 'step' }))) break;
    await new Promise((resolve) => setTimeout(resolve, PACE_MS));
  }
  playing = false;
  if (current) show(current);
}

export function setupPlayer() {
  $('player-open').addEventListener('click', () => $('player-file').click());
  $('player-file').addEventListener('change', async () => {
    const [file] = $('player-file').files;
    if (!file) return;
    $('player-text').value = await file.text();
    $('player-text').dataset.name = file.name;
    $('player-file').value = '';
  });
  $('player-text').addEventListener('input', () => delete $('player-text').dataset.name);
  $('player-load').addEventListener('click', () => {
    playing = false;
    act({ action: 'load', text: $('player-text').value, name: $('player-text').dataset.name || 'pasted.scn', fresh: $('player-fresh').checked });
  });
  $('player-session').addEventListener('click', () => {
    playing = false;
    act({ action: 'load', session: true });
  });
  $('player-play').addEventListener('click', play);
  $('player-pause').addEventListener('click', () => { playing = false; });
  $('player-step').addEventListener('click', () => act({ action: 'step' }));
}
