// The phone's keys: what the keypad shows, the name the API takes, and the computer's keys
// that stand for each. One table, so the keypad, the keyboard and the printed keymap agree.

export const KEYS = [
  { id: 'LEFT_SOFT', label: '', title: 'Left soft key', keyboard: ['F1'], group: 'soft' },
  { id: 'RIGHT_SOFT', label: '', title: 'Right soft key', keyboard: ['F2'], group: 'soft' },
  { id: 'UP', label: '▲', title: 'Joystick up', keyboard: ['ArrowUp'], group: 'nav' },
  { id: 'DOWN', label: '▼', title: 'Joystick down', keyboard: ['ArrowDown'], group: 'nav' },
  { id: 'LEFT', label: '◀', title: 'Joystick left', keyboard: ['ArrowLeft'], group: 'nav' },
  { id: 'RIGHT', label: '▶', title: 'Joystick right', keyboard: ['ArrowRight'], group: 'nav' },
  { id: 'ENTER', label: 'OK', title: 'Joystick press (OK)', keyboard: ['Enter', 'NumpadEnter'], keymap: ['Enter'], group: 'nav' },
  { id: 'BACK', label: 'C', title: 'Clear (C)', keyboard: ['Backspace'], group: 'nav' },
  { id: 'POWER', label: '⏻', title: 'On/off', keyboard: ['End'], group: 'nav' },
  { id: '1', label: '1', sub: '.,?', keyboard: ['1'], group: 'digit' },
  { id: '2', label: '2', sub: 'abc', keyboard: ['2'], group: 'digit' },
  { id: '3', label: '3', sub: 'def', keyboard: ['3'], group: 'digit' },
  { id: '4', label: '4', sub: 'ghi', keyboard: ['4'], group: 'digit' },
  { id: '5', label: '5', sub: 'jkl', keyboard: ['5'], group: 'digit' },
  { id: '6', label: '6', sub: 'mno', keyboard: ['6'], group: 'digit' },
  { id: '7', label: '7', sub: 'pqrs', keyboard: ['7'], group: 'digit' },
  { id: '8', label: '8', sub: 'tuv', keyboard: ['8'], group: 'digit' },
  { id: '9', label: '9', sub: 'wxyz', keyboard: ['9'], group: 'digit' },
  { id: 'STAR', label: '*', sub: '', keyboard: ['*'], group: 'digit' },
  { id: '0', label: '0', sub: '␣', keyboard: ['0'], group: 'digit' },
  { id: 'DIEZ', label: '#', sub: '', keyboard: ['#'], group: 'digit' },
  { id: 'VOL_UP', label: '+', title: 'Volume up', keyboard: ['+', '='], keymap: ['+'], group: 'side' },
  { id: 'VOL_DOWN', label: '−', title: 'Volume down', keyboard: ['-'], group: 'side' },
  { id: 'PLAY', label: '▶❚❚', title: 'Play', keyboard: ['p', 'P'], keymap: ['P'], group: 'side' },
  { id: 'CAMERA', label: '◉', title: 'Camera', keyboard: ['k', 'K'], keymap: ['K'], group: 'side' },
];

export const byId = new Map(KEYS.map((key) => [key.id, key]));

// The phone key for a keyboard event: arrows, Enter and the like by their key name, digits and
// signs by the character they type (so * and # work on every layout), digits also on the numpad.
export function keyForEvent(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  const numpad = /^Numpad(\d)$/.exec(event.code);
  if (numpad) return byId.get(numpad[1]);
  if (event.code === 'NumpadAdd') return byId.get('VOL_UP');
  if (event.code === 'NumpadSubtract') return byId.get('VOL_DOWN');
  if (event.code === 'NumpadMultiply') return byId.get('STAR');
  return KEYS.find((key) => key.keyboard.includes(event.key) || key.keyboard.includes(event.code)) || null;
}

// The computer's keys for a phone key, as the printed keymap writes them.
export function keymapLabels(key) {
  const names = { ArrowUp: '↑', ArrowDown: '↓', ArrowLeft: '←', ArrowRight: '→', Backspace: 'Backspace' };
  return (key.keymap || key.keyboard).map((name) => names[name] || name);
}
