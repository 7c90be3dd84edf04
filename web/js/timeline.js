// The vibrator, torch and backlight levels over the last 30 seconds of the phone's time, one
// lane each, drawn as steps.
const WINDOW_MS = 30000;
// Any level above 0 stands clear of the lane's floor, so a 1 % torch is seen as on.
const visible = (level) => (level > 0 ? Math.max(level, 15) : 0);
const LANES = [
  { device: 'vibrator', label: 'Vibrator', color: '#f08c2e', scale: (level) => (level > 0 ? 100 : 0) },
  { device: 'torch', label: 'Torch', color: '#d6b21c', scale: (level) => visible(level) },
  { device: 'backlight', label: 'Backlight', color: '#2f6fde', scale: (level) => visible(level) },
];

const canvas = document.getElementById('timeline');
const changes = new Map(LANES.map((lane) => [lane.device, [{ t: 0, level: 0 }]]));

export function resetLevels(start, since) {
  for (const lane of LANES) changes.set(lane.device, [{ t: since, level: start[lane.device] ?? 0 }]);
}

export function addLevelChanges(list) {
  for (const change of list) changes.get(change.device)?.push({ t: change.t, level: change.level });
}

function forget(before) {
  for (const list of changes.values()) {
    while (list.length > 1 && list[1].t <= before) list.shift();
  }
}

export function drawTimeline(clock) {
  // The newest change may be a little ahead of the page's own count of the phone's time: the
  // window ends at it then, so that a lane never says one level and draws another.
  let now = clock;
  for (const list of changes.values()) now = Math.max(now, list[list.length - 1].t);
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth, height = canvas.clientHeight;
  if (!width) return;
  if (canvas.width !== Math.round(width * ratio)) {
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
  }
  const g = canvas.getContext('2d');
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  g.clearRect(0, 0, width, height);
  const left = 78, right = width - 10, top = 8, bottom = height - 20;
  const laneHeight = (bottom - top) / LANES.length;
  const from = now - WINDOW_MS;
  const x = (t) => left + ((t - from) / WINDOW_MS) * (right - left);
  forget(from);

  g.font = '11px system-ui, sans-serif';
  g.textBaseline = 'middle';
  g.strokeStyle = '#e6e9f0';
  g.fillStyle = '#8a93a6';
  for (let s = 0; s <= 30; s += 5) {
    const gx = x(now - s * 1000);
    g.beginPath(); g.moveTo(gx, top); g.lineTo(gx, bottom); g.stroke();
    g.textAlign = 'center';
    g.fillText(s ? `−${s}s` : 'now', gx, height - 9);
  }
  LANES.forEach((lane, i) => {
    const y0 = top + laneHeight * (i + 1) - 4, span = laneHeight - 10;
    const list = changes.get(lane.device);
    const last = list[list.length - 1].level;
    g.textAlign = 'left';
    g.fillStyle = '#3b4356';
    g.fillText(lane.label, 6, y0 - span / 2 - 4);
    g.fillStyle = '#8a93a6';
    g.fillText(lane.device === 'vibrator' ? (last ? 'on' : 'off') : `${last} %`, 6, y0 - span / 2 + 9);
    g.strokeStyle = '#eef0f5';
    g.beginPath(); g.moveTo(left, y0); g.lineTo(right, y0); g.stroke();

    g.beginPath();
    let y = y0 - (lane.scale(list[0].level) / 100) * span;
    g.moveTo(left, y);
    for (const change of list.slice(1)) {
      const cx = Math.max(left, x(change.t));
      g.lineTo(cx, y);
      y = y0 - (lane.scale(change.level) / 100) * span;
      g.lineTo(cx, y);
    }
    g.lineTo(right, y);
    g.lineTo(right, y0);
    g.lineTo(left, y0);
    g.closePath();
    g.fillStyle = lane.color + '33';
    g.fill();
    g.strokeStyle = lane.color;
    g.lineWidth = 1.6;
    g.stroke();
    g.lineWidth = 1;
  });
}
