// The five applets, each started with one click, and the sessions manager: every book of every
// session with About and Close, as the phone's own manager offers them.
import { quoted } from './api.js';
import { run } from './panel.js';

const ABOUT = {
  Noctavo: 'sleep screen',
  Grinzap: 'game',
  Lumora: 'player light',
  Buzzlet: 'buzz on keys',
  Orvane: 'stays on',
};

const appletButtons = new Map();

export function setupApplets(names) {
  const list = document.getElementById('applets');
  list.replaceChildren();
  appletButtons.clear();
  for (const name of names) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'applet';
    button.dataset.applet = name;
    button.title = `start ${name}`;
    const title = document.createElement('strong');
    title.textContent = name;
    const about = document.createElement('span');
    about.textContent = ABOUT[name] || '';
    button.append(title, about);
    button.addEventListener('click', () => run(`start ${name}`));
    list.append(button);
    appletButtons.set(name, button);
  }
}

function bookRow(book) {
  const row = document.createElement('div');
  row.className = 'book';
  const name = document.createElement('span');
  name.className = 'book-name';
  name.textContent = book.name;
  name.title = JSON.stringify(book.name);
  const module = document.createElement('span');
  module.className = 'module';
  module.textContent = book.module || 'firmware';
  const about = document.createElement('button');
  about.type = 'button';
  about.textContent = 'About';
  about.addEventListener('click', () => run(`about ${quoted(book.name)}`));
  const close = document.createElement('button');
  close.type = 'button';
  close.textContent = 'Close';
  close.addEventListener('click', () => run(`terminate ${quoted(book.name)}`));
  row.append(name, module, about, close);
  return row;
}

let shownSessions = '';

export function showSessions(state) {
  for (const [name, button] of appletButtons) button.classList.toggle('loaded', state.modules.includes(name));
  const key = JSON.stringify([state.sessions, state.boxes]);
  if (key === shownSessions) return;
  shownSessions = key;
  const list = document.getElementById('sessions');
  list.replaceChildren(...state.sessions.map((session) => {
    const item = document.createElement('li');
    const title = document.createElement('div');
    title.className = 'session-title';
    title.textContent = session.standby ? `Session ${session.id} · standby` : `Session ${session.id}`;
    item.append(title, ...session.books.map(bookRow));
    return item;
  }));
  const boxes = document.getElementById('boxes');
  boxes.replaceChildren(...state.boxes.map((box) => {
    const note = document.createElement('div');
    note.className = 'box-note';
    const head = document.createElement('b');
    head.textContent = `Message box${box.owner ? ` of ${box.owner}` : ''}: `;
    note.append(head, [box.header, box.text].filter(Boolean).join('\n'));
    return note;
  }));
}
