// The applets of the catalogue, each started with one click and saying how to use it, and the
// sessions manager: every book of every session with About and Close, as the phone's own manager
// offers them.
import { quoted } from './api.js';
import { run } from './panel.js';

const appletCards = new Map();

function textElement(tag, className, text) {
  const element = document.createElement(tag);
  element.className = className;
  element.textContent = text;
  return element;
}

// applets: [{name, about, howto}] as the server's catalogue lists them.
export function setupApplets(applets) {
  const list = document.getElementById('applets');
  list.replaceChildren();
  appletCards.clear();
  for (const { name, about, howto } of applets) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'applet';
    button.dataset.applet = name;
    button.title = `start ${name}`;
    const title = document.createElement('strong');
    title.textContent = name;
    title.append(textElement('span', 'running', 'running'));
    button.append(title, textElement('span', 'about', about || ''), textElement('span', 'howto', howto || ''));
    button.addEventListener('click', () => run(`start ${name}`));
    list.append(button);
    appletCards.set(name, button);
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
  // A module is marked while it is loaded, whether or not it has a book (Grinzap has none).
  for (const [name, card] of appletCards) card.classList.toggle('loaded', state.modules.includes(name));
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
