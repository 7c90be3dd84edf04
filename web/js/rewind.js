// Going back: a slider over the last minutes of phone time, a step back a frame and a way back
// to live. The server shows the moment chosen to every page (its hello says so); a key, command
// or file saved there forks the history on the server, and the page goes on from it.
import { travel } from './api.js';
import { virtualNow } from './panel.js';

const $ = (id) => document.getElementById(id);
const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;

let timeline = { mode: 'live', at: 0, live: 0, earliest: 0, windowMs: 300000, previousFrame: null };
let wanted = null;     // a moment the slider asks for while a move is on its way
let moving = false;
let dragging = false;
let report = () => {};

export function showTimeline(state) {
  timeline = state;
  drawRewind();
}

// While live, the slider's end follows the phone's time; in the past it stands at the moment.
export function drawRewind() {
  const live = timeline.mode === 'live';
  const end = live ? Math.max(timeline.at, Math.floor(virtualNow())) : timeline.live;
  const start = live ? Math.max(timeline.earliest, end - timeline.windowMs) : timeline.earliest;
  const slider = $('rewind-slider');
  slider.min = String(start);
  slider.max = String(end);
  if (!dragging && !moving && wanted === null) slider.value = String(live ? end : timeline.at);
  const text = live ? `live, t = ${seconds(end)}` : `t = ${seconds(timeline.at)}, live at ${seconds(timeline.live)}`;
  slider.setAttribute('aria-valuetext', text);
  $('rewind-at').textContent = text;
  $('rewind-card').classList.toggle('past', !live);
  if (document.body.classList.contains('offline')) return;  // the controls rest until the server is back
  $('rewind-live').disabled = live;
  $('rewind-back').disabled = !live && timeline.previousFrame === null;
}

async function move(body) {
  moving = true;
  try {
    showTimeline(await travel(body));
    $('rewind-status').textContent = timeline.mode === 'past'
      ? 'The past: the phone shows this moment. A key here goes on from it.' : '';
  } catch (error) {
    $('rewind-status').textContent = error.message;
    if (error.status !== 409 && error.status !== 400) report(error);
  } finally {
    moving = false;
    if (wanted !== null) follow();
  }
}

// The slider asks for one moment at a time: the latest it was moved to once the last answer came.
async function follow() {
  while (wanted !== null && !moving) {
    const t = wanted;
    wanted = null;
    // The slider's end is live, whatever the page's count of the time says against the phone's.
    await move(t >= Number($('rewind-slider').max) ? { action: 'live' } : { action: 'seek', t });
  }
}

export function setupRewind(onError) {
  report = onError;
  const slider = $('rewind-slider');
  slider.addEventListener('pointerdown', () => { dragging = true; });
  slider.addEventListener('pointerup', () => { dragging = false; });
  slider.addEventListener('input', () => {
    wanted = Number(slider.value);
    follow();
  });
  $('rewind-back').addEventListener('click', () => move({ action: 'back' }));
  $('rewind-live').addEventListener('click', () => move({ action: 'live' }));
}
