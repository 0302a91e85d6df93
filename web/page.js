// The page around the game: the canvas, the text console, the sound, the
// player's input (mouse, keyboard, gamepad, touch) and the browser's storage, for the web host (web_host.cpp)
// through library_rotorflug.js. It also keeps what a test or a curious player
// may want to look at in window.rotorflug: the game's trace (without its
// frame lines, unless a script plays), screenshots taken by a script, and the
// exit code.
//
// A script (the format of --script) given as ?script=FILE, or a recording
// dropped onto the page or opened with its button, is replayed exactly at its
// virtual times; the player's input waits until its last event. The
// game stops while the page is hidden, has lost the focus or shows the
// world board, unless the address has ?nopause.
//
// The world board (rotorflug-board) takes a finished game's recording,
// replays it and ranks it; its best games play here as recordings. It is
// the server of the page itself, or the one given as ?board=URL.
'use strict';

(function () {
  const kWidth = 320;
  const kHeight = 200;
  const kRate = 44100;
  const kStoragePrefix = 'rotorflug/';

  const stage = document.getElementById('stage');
  const pictureBox = document.getElementById('picture');
  const canvas = document.getElementById('screen');
  const consoleView = document.getElementById('console');
  const status = document.getElementById('status');
  const kNoteMs = 3000; // how long a note (see note()) stays
  let noted = null; // {line, detail} said before the note
  let noteTimer = null;
  const fullscreenButton = document.getElementById('fullscreen');
  // The controls of a touch screen.
  const padLeft = document.getElementById('pad-left');
  const padRight = document.getElementById('pad-right');
  const stick = document.getElementById('stick');
  const fire = document.getElementById('fire');
  const chooseJoystick = document.getElementById('choose-joystick');
  const escButton = document.getElementById('esc');
  const nameForm = document.getElementById('name-form');
  const nameField = document.getElementById('name');
  const help = document.getElementById('help');
  const replayButton = document.getElementById('replay');
  const replayFile = document.getElementById('replay-file');
  const saveButton = document.getElementById('save-recording');
  const submitButton = document.getElementById('submit-game');
  const boardButton = document.getElementById('board-open');
  const boardView = document.getElementById('board');
  const newGameButton = document.getElementById('new-game');
  const newGameBarButton = document.getElementById('new-game-bar');
  const takeOverButton = document.getElementById('take-over');

  const rotorflug = {trace: [], lastFrame: null, screenshots: {}, exitCode: null, error: null, runs: 0};
  const params = new URLSearchParams(window.location.search);
  const scriptName = params.get('script');
  const pauseWhenAway = !params.has('nopause') || params.get('nopause') === '0';
  window.rotorflug = rotorflug;
  // The speaker's state: 'none' before the first click, key or touch.
  Object.defineProperty(rotorflug, 'sound', {get: () => (audio ? audio.state : 'none')});

  // ---------------------------------------------------------------- language

  // The game's language, the player's choice kept in the browser's storage:
  // each program the page starts begins in it (a recording replays in the one
  // it names). A change holds from the next game on. The page's own labels
  // follow it; German is the default.
  const kLanguageKey = 'rotorflug.language';
  const kLanguages = ['de', 'en'];
  const languageChoice = document.getElementById('language');
  let language = 'de';
  try {
    const kept = window.localStorage.getItem(kLanguageKey);
    if (kLanguages.includes(kept)) language = kept;
  } catch (e) {
    // no storage: German
  }
  Object.defineProperty(rotorflug, 'language', {get: () => language});

  // The page's texts in English, by their German.
  const kEnglish = {
    'Rotorflug: das Spielbild. Tab: zu den Knöpfen der Seite': "Rotorflug: the game's picture. Tab: to the page's buttons",
    Textbildschirm: 'Text screen',
    'Neues Spiel': 'New game',
    'Joystick links': 'Joystick left',
    'Joystick rechts': 'Joystick right',
    Menü: 'Menu',
    'Feuer 1': 'Fire 1',
    'Feuer 2': 'Fire 2',
    'Beenden?': 'Quit?',
    'Zurück zum Spiel': 'Back to the game',
    'Rotorflug wird geladen …': 'Rotorflug is loading …',
    'Die Aufnahme anhalten und von diesem Bild an selbst weiterspielen':
      'Stop the recording and play on yourself from this picture',
    Übernehmen: 'Take over',
    'Die Aufnahme beenden und ein neues Spiel beginnen': 'End the recording and begin a new game',
    'Eine Aufnahme (--record) abspielen; auch per Ablegen auf der Seite':
      'Play a recording (--record); also by dropping it onto the page',
    'Aufnahme abspielen': 'Play recording',
    'Die Eingaben dieses Spiels als Skript speichern': "Save this game's input as a script",
    'Aufnahme speichern': 'Save recording',
    'Dieses Spiel an die Weltbestenliste schicken; sie spielt es nach und wertet es':
      'Send this game to the world high scores, which replay and rank it',
    Einreichen: 'Submit',
    Eingereicht: 'Submitted',
    'Die besten Spiele aller Spieler, jedes nachgespielt und geprüft': "Every player's best games, each replayed and checked",
    Weltbestenliste: 'World high scores',
    Vollbild: 'Full screen',
    'Den Ton aus- und wieder einschalten': 'Turn the sound off and on again',
    'Ton aus': 'Sound off',
    'Ton an': 'Sound on',
    Lautstärke: 'Volume',
    'Die Sprache des Spiels, ab dem nächsten Spiel': "The game's language, from the next game on",
    Schließen: 'Close',
    Liste: 'List',
    Alle: 'All',
    Maus: 'Mouse',
    Platz: 'Rank',
    Punkte: 'Points',
    Gewonnen: 'Won',
    Sieg: 'Won',
    Aufnahme: 'Recording',
    Ansehen: 'Watch',
    Zurück: 'Back',
    Weiter: 'Next',
    'Andere Bestenliste': 'Another high-score board',
    'Adresse (leer: die dieser Seite)': "Address (empty: this page's)",
    '◀ ▶: Joystick · Feuer 1 und 2: seine Knöpfe': '◀ ▶: joystick · Fire 1 and 2: its buttons',
    'Wischen: Maus · Tippen: Klick': 'Swipe: mouse · Tap: click',
    'Ins Bild tippen: Maus · „Joystick“: Joystick': 'Tap the picture: mouse · “Joystick”: joystick',
    '← →, Strg, ↑ oder Gamepad: Joystick · Esc: aufgeben · Tab: zu den Knöpfen':
      '← →, Ctrl, ↑ or gamepad: joystick · Esc: give up · Tab: to the buttons',
    'Maus: bewegen, klicken · Esc: aufgeben · Tab: zu den Knöpfen': 'Mouse: move, click · Esc: give up · Tab: to the buttons',
    'Klick ins Bild: Maus · Strg links: Joystick · Tab: zu den Knöpfen':
      'Click the picture: mouse · Left Ctrl: joystick · Tab: to the buttons',
    // The lines of recordings, refusals and the board; {0}, {1}: what is put in.
    '„{0}“': '“{0}”',
    '{0} ist zu groß für eine Aufnahme (höchstens {1} MiB).': '{0} is too large for a recording (at most {1} MiB).',
    '{0} ist keine Textdatei (Zeile {1}).': '{0} is not a text file (line {1}).',
    '{0}: Der Kopf der Aufnahme ist fehlerhaft (Zeile {1}).': "{0}: the recording's header is faulty (line {1}).",
    '{0}: Nach dem Ende der Aufnahme folgt noch etwas (Zeile {1}).': "{0}: something follows the recording's end (line {1}).",
    '{0} ist keine abspielbare Aufnahme: Zeile {1} ist fehlerhaft.': '{0} is no recording that plays: line {1} is faulty.',
    '{0} wurde mit Levels aufgenommen, die diese Seite nicht hat.': '{0} was recorded with levels this page does not have.',
    '{0}: Dem Kopf der Aufnahme fehlt eine Zeile.': "{0}: the recording's header lacks a line.",
    '{0}: Der Anfang der Aufnahme ist fehlerhaft.': "{0}: the recording's start is faulty.",
    '{0} lässt sich nicht abspielen.': '{0} cannot be played.',
    '„{0}“ ist keine Aufnahme: Zeile {1} enthält ein Nullzeichen.': '“{0}” is no recording: line {1} holds a NUL character.',
    '„{0}“ ist nicht lesbar: {1}': '“{0}” cannot be read: {1}',
    'Aufnahme: {0} · „Übernehmen“: selbst weiterspielen': 'Recording: {0} · “Take over”: play on yourself',
    'Übernommen: Du spielst weiter. Die Bestenliste dieser Aufnahme wird nicht gespeichert.':
      "Taken over: you play on. The recording's high-score table is not kept.",
    'Die Bestenliste kann in diesem Browser nicht gespeichert werden.': 'The high-score table cannot be kept in this browser.',
    'Die Aufnahme ist leer.': 'The recording is empty.',
    'Die Aufnahme ist zu groß (höchstens 1 MiB).': 'The recording is too large (at most 1 MiB).',
    'Das ist keine Aufnahme eines Spiels.': 'That is no recording of a game.',
    'Die Aufnahme ist unvollständig.': 'The recording is cut short.',
    'Gewertet werden nur Spiele auf den mitgelieferten Levels.': 'Only games on the shipped levels are ranked.',
    'Das Nachspielen bestätigt das Spiel nicht.': 'Its replay does not bear the game out.',
    'Die Bestenliste kam nicht rechtzeitig dazu; bitte später noch einmal.': 'The board did not get to it in time; please try again later.',
    'Zu viele Anfragen; bitte später noch einmal.': 'Too many requests; please try again later.',
    'Die Bestenliste kann gerade nichts speichern; bitte später noch einmal.': 'The board cannot keep anything just now; please try again later.',
    'Keine Bestenliste erreichbar': 'No high-score board within reach',
    'Die Bestenliste lehnt ab ({0}).': 'The board refuses it ({0}).',
    'Zu viele Anfragen; bitte in {0} s noch einmal.': 'Too many requests; please try again in {0} s.',
    'ohne Namen': 'no name',
    'Wird geladen …': 'Loading …',
    'Noch keine Spiele in dieser Liste.': 'No games in this list yet.',
    'Keine gültige Adresse (http:// oder https://).': 'Not an address (http:// or https://).',
    'Die Aufnahme ist nicht zu haben.': 'The recording cannot be had.',
    'Schon eingereicht. ': 'Sent already. ',
    'Ein Spiel des Autopiloten: es steht in seiner eigenen Liste.': "A game of the autopilot's: it stands in a list of its own.",
    'Kein Spiel bis zur Bestenliste gespielt: nichts zu werten.': 'No game played to the high-score table: nothing to rank.',
    '{0} Punkt': '{0} point',
    '{0} Punkte': '{0} points',
    'Platz {0} von {1}': 'place {0} of {1}',
    Skript: 'script',
    '{0}–{1} von {2}': '{0}–{1} of {2}',
    ja: 'yes',
    Pause: 'Paused',
    'Fehler: {0}': 'Error: {0}',
    'Platz {0} der Weltbestenliste, {1}': 'rank {0} of the world high scores, {1}',
    nein: 'no',
    'in der Liste': 'in the list',
    'Weltbestenliste: {0} – {1}, {2}': 'World high scores: {0} – {1}, {2}',
    'Wird eingereicht …': 'Sending …',
    'Wird noch geprüft; später in der Weltbestenliste nachsehen.': 'Still being checked; look in the world high scores later.',
    'Wird geprüft …': 'Checking …',
  };
  // A text in the page's language, with what `args` put in for {0}, {1} ...
  const tr = (text, ...args) =>
    ((language === 'en' && kEnglish[text]) || text).replace(/\{(\d)\}/g, (all, i) => String(args[Number(i)]));

  // The labels of the page as it came, each with its German; the texts that
  // change as the game goes (the status, the help line, the mute button) are
  // put in by their own code, through tr().
  const ownTexts = new Set(['status', 'help', 'mute']);
  const labels = [];
  for (const e of document.body.querySelectorAll('*')) {
    if (ownTexts.has(e.id)) continue;
    // A German word with two meanings names its English beside it (data-en).
    const text = e.children.length === 0 && (e.dataset.en || kEnglish[e.textContent]) ? e.textContent : null;
    const attributes = ['title', 'aria-label', 'placeholder'].filter((a) => kEnglish[e.getAttribute(a)]);
    if (text || attributes.length) {
      labels.push({e, text, attributes: Object.fromEntries(attributes.map((a) => [a, e.getAttribute(a)]))});
    }
  }

  function applyLanguage() {
    document.documentElement.lang = language;
    languageChoice.value = language;
    for (const {e, text, attributes} of labels) {
      if (text) e.textContent = language === 'en' && e.dataset.en ? e.dataset.en : tr(text);
      for (const [a, german] of Object.entries(attributes)) e.setAttribute(a, tr(german));
    }
  }
  applyLanguage();
  if (status.textContent === 'Rotorflug wird geladen …') status.textContent = tr(status.textContent);

  // The page keeps itself for playing offline (sw.js), installed or not; a
  // page from an insecure address plays without.
  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  // ---------------------------------------------------------------- picture

  // The picture is drawn at 320 x 200 and enlarged by whole pixels into the
  // canvas; the browser fits that to the 4:3 box, smoothing only the last
  // fraction of a pixel, so the pixels stay sharp and even.
  const source = document.createElement('canvas');
  source.width = kWidth;
  source.height = kHeight;
  const sourceContext = source.getContext('2d');
  const picture = sourceContext.createImageData(kWidth, kHeight);
  // A script's screenshots read the canvas back.
  const context = canvas.getContext('2d', {alpha: false, willReadFrequently: Boolean(scriptName)});
  let scale = 1;

  function fit() {
    let w = pictureBox.clientWidth;
    let h = Math.floor((w * 3) / 4);
    if (h > pictureBox.clientHeight) {
      h = pictureBox.clientHeight;
      w = Math.floor((h * 4) / 3);
    }
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    const k = Math.max(1, Math.floor((w * (window.devicePixelRatio || 1)) / kWidth));
    if (k !== scale || canvas.width !== kWidth * k) {
      scale = k;
      canvas.width = kWidth * k;
      canvas.height = kHeight * k;
      draw();
    }
  }

  function draw() {
    context.imageSmoothingEnabled = false;
    context.drawImage(source, 0, 0, canvas.width, canvas.height);
  }

  // New pictures wait for the display's next refresh, one a refresh, so that
  // one drawn just after another (play draws two 14 ms apart) is shown at
  // the refresh after rather than overwritten unseen. A third that comes
  // meanwhile takes the second's place: of the fades' 70 pictures a second a
  // 60 Hz display shows 60, as it must. rotorflug.pictures counts them, for
  // each of the game's screens.
  const kWaitingPictures = 2;
  const waiting = []; // {rgba, screen}
  const spare = [];
  let frameAsked = false;
  rotorflug.pictures = {};

  function countPicture(screen, what) {
    const counts = (rotorflug.pictures[screen] ||= {presented: 0, shown: 0, dropped: 0});
    ++counts[what];
  }

  function present(rgba) {
    if (!rgba) return; // the picture is as it was
    const copy = spare.pop() || new Uint8ClampedArray(kWidth * kHeight * 4);
    copy.set(rgba);
    countPicture(screenName, 'presented');
    if (waiting.length === kWaitingPictures) {
      const dropped = waiting.pop();
      countPicture(dropped.screen, 'dropped');
      spare.push(dropped.rgba);
    }
    waiting.push({rgba: copy, screen: screenName});
    askFrame();
  }

  function show(next) {
    picture.data.set(next.rgba);
    sourceContext.putImageData(picture, 0, 0);
    draw();
    countPicture(next.screen, 'shown');
    spare.push(next.rgba);
  }

  // The display's refresh period, from the animation frames of pictures
  // shown one after another (frames stop while the page is hidden, and are
  // asked for only while there is something to show or to measure).
  let refresh = 1000 / 60;
  let lastFrameTime = null;
  let framesToMeasure = 30; // at the start, with nothing to show yet

  function askFrame() {
    if (frameAsked) return;
    frameAsked = true;
    requestAnimationFrame(onFrame);
  }

  function onFrame(now) {
    frameAsked = false;
    if (lastFrameTime !== null) {
      const d = now - lastFrameTime;
      if (d > 2 && d < 50) refresh += (d - refresh) / 16;
    }
    if (waiting.length) show(waiting.shift());
    if (framesToMeasure > 0) --framesToMeasure;
    if (waiting.length || framesToMeasure > 0) {
      lastFrameTime = now;
      askFrame();
    } else {
      lastFrameTime = null;
    }
  }
  askFrame();

  // What waits is shown at once (a screenshot of the picture as it stands).
  function showAllWaiting() {
    while (waiting.length > 1) {
      const skipped = waiting.shift();
      countPicture(skipped.screen, 'dropped');
      spare.push(skipped.rgba);
    }
    if (waiting.length) show(waiting.shift());
  }

  // The canvas as shown, one RGB triple for each of the 320 x 200 pixels.
  function capture(name) {
    showAllWaiting();
    const shown = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = new Uint8Array(kWidth * kHeight * 3);
    const half = Math.floor(scale / 2);
    for (let y = 0; y < kHeight; ++y) {
      for (let x = 0; x < kWidth; ++x) {
        const from = ((y * scale + half) * canvas.width + x * scale + half) * 4;
        const to = (y * kWidth + x) * 3;
        rgb[to] = shown[from];
        rgb[to + 1] = shown[from + 1];
        rgb[to + 2] = shown[from + 2];
      }
    }
    rotorflug.screenshots[name] = rgb;
  }

  function videoMode(graphics) {
    canvas.hidden = !graphics;
    consoleView.hidden = graphics;
    if (graphics) fit();
    else if (document.pointerLockElement) document.exitPointerLock();
  }

  // What the game writes to its console (a level file that does not open, a
  // failed calibration, its error report) is for the player to read: while
  // the picture hides the console, the status line says it too.
  function consoleText(text) {
    consoleView.textContent += text;
    const lines = text.split('\n').filter((l) => l.trim());
    if (lines.length && !canvas.hidden) say(lines[lines.length - 1].trim());
  }

  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  // The bar grows and shrinks with its notes and offers: the picture follows
  // the room it is given, not only the window's size.
  if (window.ResizeObserver) new ResizeObserver(fit).observe(pictureBox);
  fullscreenButton.addEventListener('click', (e) => {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
    backToGame(fullscreenButton, e);
  });

  // ---------------------------------------------------------------- sound

  // Web Audio may only start with a click or a key; until then the host's
  // samples are dropped. An AudioWorklet plays them; without one (an insecure
  // page), short buffers are scheduled back to back.
  let audio = null;
  let speaker = null;
  let output = null; // the volume, between the speaker and the loudspeakers
  let nextStart = 0;

  // Mute and volume, kept in the browser's storage.
  const muteButton = document.getElementById('mute');
  const volumeSlider = document.getElementById('volume');
  const kSoundKey = 'rotorflug.sound';
  const sound = {volume: 100, muted: false};
  try {
    const kept = JSON.parse(window.localStorage.getItem(kSoundKey) || '{}');
    if (Number.isFinite(kept.volume)) sound.volume = Math.min(100, Math.max(0, Math.round(kept.volume)));
    sound.muted = kept.muted === true;
  } catch (e) {
    // nothing kept, or no storage: full volume
  }

  function applySound() {
    muteButton.setAttribute('aria-pressed', String(sound.muted));
    muteButton.textContent = tr(sound.muted ? 'Ton an' : 'Ton aus');
    volumeSlider.value = String(sound.volume);
    volumeSlider.setAttribute('aria-valuetext', sound.volume + ' %');
    if (output) output.gain.value = sound.muted ? 0 : (sound.volume / 100) ** 2;
  }

  function keepSound() {
    applySound();
    note(sound.muted ? tr('Ton aus') : tr('Lautstärke') + ' ' + sound.volume + ' %');
    try {
      window.localStorage.setItem(kSoundKey, JSON.stringify(sound));
    } catch (e) {
      // no storage: it holds for this page
    }
  }

  muteButton.addEventListener('click', (e) => {
    startSound();
    sound.muted = !sound.muted;
    keepSound();
    backToGame(muteButton, e);
  });
  volumeSlider.addEventListener('input', () => {
    startSound();
    sound.volume = Number(volumeSlider.value);
    if (sound.volume > 0) sound.muted = false;
    keepSound();
  });
  applySound();

  // A button used with the pointer gives the keys back to the game; one used
  // from the keyboard keeps the focus, for the next Tab.
  function backToGame(button, e) {
    if (e && e.detail > 0) button.blur();
  }

  // The worklet's code is fetched with the page, not at the first click:
  // by then a newer build may have taken the cache.
  const worklet = fetch('sound-worklet.js')
    .then((r) => (r.ok ? r.text() : Promise.reject(new Error(String(r.status)))))
    .then((text) => URL.createObjectURL(new Blob([text], {type: 'text/javascript'})));
  worklet.catch(() => {}); // played with buffers then

  function startSound() {
    if (audio) {
      if (audio.state === 'suspended') audio.resume().catch(() => {});
      return;
    }
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    try {
      audio = new AudioContextClass({sampleRate: kRate, latencyHint: 'interactive'});
    } catch (e) {
      return;
    }
    output = audio.createGain();
    output.connect(audio.destination);
    applySound();
    if (audio.audioWorklet) {
      worklet
        .then((url) => audio.audioWorklet.addModule(url))
        .then(() => {
          speaker = new AudioWorkletNode(audio, 'pc-speaker', {
            numberOfInputs: 0,
            outputChannelCount: [1],
          });
          speaker.connect(output);
        })
        .catch(() => {
          speaker = 'buffers';
        });
    } else {
      speaker = 'buffers';
    }
    audio.resume().catch(() => {});
  }

  function audioPush(samples) {
    if (!audio || !speaker || audio.state !== 'running') return false;
    const f = new Float32Array(samples.length);
    for (let i = 0; i < samples.length; ++i) f[i] = samples[i] / 32768;
    if (speaker !== 'buffers') {
      speaker.port.postMessage(f, [f.buffer]);
      return true;
    }
    const now = audio.currentTime;
    if (nextStart < now + 0.005) nextStart = now + 0.03;
    if (nextStart > now + 0.15) return true; // far ahead after a stall: let it catch up
    const buffer = audio.createBuffer(1, f.length, kRate);
    buffer.copyToChannel(f, 0);
    const node = audio.createBufferSource();
    node.buffer = buffer;
    node.connect(output);
    node.start(nextStart);
    nextStart += f.length / kRate;
    return true;
  }

  // ---------------------------------------------------------------- input

  const events = [];
  const buttonsDown = new Set(); // mouse buttons whose press the game has seen
  let finished = false;

  // The host sleeping until input comes is woken by it (just after the
  // event's handler, not inside it).
  let waker = null;

  function push(e) {
    if (finished) return;
    events.push(e);
    if (waker) setTimeout(waker, 0);
    // The player's input waits while a recording plays: say how to take over.
    if (e.kind <= 6 && run && run.tableStorage === 0 && !run.takenOver && run.name) {
      say(replayLine(run.name));
    }
  }

  // The page's own controls, which keep their keys (the canvas is the game's).
  function pageControl(target) {
    return (
      target instanceof HTMLElement && target !== canvas && Boolean(target.closest('button, input, select, summary, a'))
    );
  }

  // PC keys by the browser's key names; F5, F11 and F12 stay the browser's.
  const namedKeys = {
    Escape: 'Esc',
    Enter: 'Enter',
    Backspace: 'Backspace',
    Tab: 'Tab',
    ArrowUp: 'Up',
    ArrowDown: 'Down',
    ArrowLeft: 'Left',
    ArrowRight: 'Right',
    Home: 'Home',
    End: 'End',
    PageUp: 'PgUp',
    PageDown: 'PgDn',
    Insert: 'Ins',
    Delete: 'Del',
  };
  for (const n of [1, 2, 3, 4, 6, 7, 8, 9, 10]) namedKeys['F' + n] = 'F' + n;

  function firstGamepad() {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    for (const pad of pads) if (pad && pad.connected) return pad;
    return null;
  }

  // Left, Right, Left Ctrl and Up may stand for the joystick, as in the
  // desktop host: {kind, a} of the stick or button. The host decides (with a
  // gamepad the arrows are keys). Never Alt: Alt+Tab and the browser's Alt
  // shortcuts press nothing in the game.
  function joystickKey(e) {
    if (e.code === 'ControlLeft') return {kind: 4, a: 1};
    if (e.code === 'ArrowUp') return {kind: 4, a: 2};
    if (e.code === 'ArrowLeft') return {kind: 3, a: -1};
    if (e.code === 'ArrowRight') return {kind: 3, a: 1};
    return null;
  }

  window.addEventListener('keydown', (e) => {
    startSound();
    if (!boardView.hidden) {
      if (e.key === 'Escape') closeBoard();
      return; // the board's keys are its own
    }
    if (finished || e.target === nameField) return; // the name field has its own keys
    // A button or the slider of the page has its own keys; Esc gives them
    // back to the game.
    if (pageControl(e.target)) {
      if (e.key === 'Escape') {
        e.preventDefault();
        e.target.blur();
      }
      return;
    }
    // Tab leads to the page's buttons, except while the game reads it (it
    // moves the cursor of the name entry).
    if (e.key === 'Tab' && screenName !== 'highscore') return;
    const stick = joystickKey(e);
    if (stick) {
      e.preventDefault();
      if (stick.kind === 4) chose('joystick');
      push({kind: stick.kind, a: stick.a, b: 1});
      return;
    }
    // Shortcuts of the browser (Ctrl, Alt or the system key with a key) stay
    // the browser's; AltGr (Ctrl+Alt on some systems) types characters.
    if (e.metaKey || e.ctrlKey !== e.altKey) return;
    const name = namedKeys[e.key];
    if (name) {
      e.preventDefault();
      push({kind: 1, name});
      return;
    }
    if (Array.from(e.key).length === 1) {
      e.preventDefault();
      push({kind: 2, name: e.key});
    }
  });

  window.addEventListener('keyup', (e) => {
    const stick = joystickKey(e);
    if (stick) {
      e.preventDefault();
      push({kind: stick.kind, a: stick.a, b: 0});
    }
  });

  // The player looks away when the page is hidden or loses the focus, but
  // only after it was seen or had the focus: a page opened in the background
  // runs. The world board in front of the game is looking away too. Buttons
  // let go elsewhere never come back up here (the host lets go of the keys).
  let focusedOnce = document.hasFocus();
  let visibleOnce = !document.hidden;
  let away = false;
  function updateAway() {
    const focused = document.hasFocus();
    focusedOnce ||= focused;
    visibleOnce ||= !document.hidden;
    const now =
      !boardView.hidden || menuOpen || (focusedOnce && !focused) || (visibleOnce && document.hidden);
    if (now === away) return;
    away = now;
    if (away) {
      for (const which of buttonsDown) push({kind: 6, a: which, b: 0});
      buttonsDown.clear();
    }
    push({kind: 7, a: away ? 1 : 0});
    if (pauseWhenAway && boardView.hidden && !menuOpen) {
      if (away) note(tr('Pause'), Infinity);
      else endNote();
    }
  }
  window.addEventListener('blur', updateAway);
  window.addEventListener('focus', updateAway);
  document.addEventListener('visibilitychange', updateAway);

  // The mouse belongs to the game while the pointer is locked to the canvas.
  // The page's first click takes it and counts as a click in the game (the
  // desktop host takes it when its window opens); a later click that takes it
  // back after it was let go (Esc) is only that.
  let lockedBefore = false;

  function locked() {
    return document.pointerLockElement === canvas;
  }

  canvas.addEventListener('mousedown', (e) => {
    startSound();
    e.preventDefault();
    if (finished) return;
    if (!locked()) {
      const request = canvas.requestPointerLock();
      if (request && request.catch) request.catch(() => {});
      if (lockedBefore) return;
    }
    const which = e.button === 0 ? 0 : e.button === 2 ? 1 : -1;
    if (which < 0) return;
    if (which === 0) chose('mouse');
    buttonsDown.add(which);
    push({kind: 6, a: which, b: 1});
  });

  window.addEventListener('mouseup', (e) => {
    const which = e.button === 0 ? 0 : e.button === 2 ? 1 : -1;
    if (!buttonsDown.delete(which)) return;
    push({kind: 6, a: which, b: 0});
  });

  document.addEventListener('mousemove', (e) => {
    if (locked() && (e.movementX || e.movementY)) {
      push({kind: 5, x: e.movementX, y: e.movementY, a: canvas.clientWidth});
    }
  });

  document.addEventListener('pointerlockchange', () => {
    if (locked()) lockedBefore = true;
  });
  document.addEventListener('pointerlockerror', () => {});
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  function gamepad() {
    const pad = firstGamepad();
    if (!pad) return null;
    const pressed = (i) => Boolean(pad.buttons[i] && pad.buttons[i].pressed);
    let state = 0;
    if (pressed(0) || pressed(2)) state |= 1;
    if (pressed(1) || pressed(3)) state |= 2;
    if (pressed(14)) state |= 4;
    if (pressed(15)) state |= 8;
    return {x: pad.axes.length ? pad.axes[0] : 0, state};
  }


  // ---------------------------------------------------------------- touch

  // On a touch screen a finger on the picture is the mouse: dragged, it
  // moves it by as many mickeys across the picture's width as the mouse
  // does; a tap is a click of the left button. Beside the picture the page
  // offers Esc, the joystick (once it is chosen at the start-up prompt) and,
  // while the game waits for a name, a text field for the device's keyboard.
  // The game's screens come from its trace; the handling from what the
  // player chose at the prompt.

  const kTapSlop = 10; // px a tap may wander and stay a tap
  const kTapHoldMs = 100; // the button is held as long as a script's click holds it

  let touchMode = false;
  let screenName = null; // the game's screen, as its trace said
  let handling = null; // 'mouse' or 'joystick', once chosen at the prompt

  // On a touch screen the bar is a menu that the button beside the picture
  // opens in front of the game, which waits behind it as behind the board;
  // the status line goes beside the picture.
  const menuButton = document.getElementById('menu');
  const menuClose = document.getElementById('menu-close');
  const bar = document.getElementById('bar');
  let menuOpen = false;

  function setMenu(open) {
    if (open === menuOpen) return;
    menuOpen = open;
    document.body.classList.toggle('menu-open', open);
    menuButton.setAttribute('aria-expanded', String(open));
    menuClose.hidden = !open;
    updateAway();
    if (open) menuClose.focus();
    else if (bar.contains(document.activeElement)) document.activeElement.blur();
  }
  menuButton.addEventListener('click', () => {
    startSound();
    setMenu(true);
  });
  menuClose.addEventListener('click', () => setMenu(false));
  // An action taken from the menu closes it (the sound's stay).
  document.getElementById('actions').addEventListener('click', (e) => {
    if (menuOpen && e.target instanceof HTMLButtonElement && e.target.id !== 'mute') setMenu(false);
  });

  function useTouch() {
    if (touchMode) return;
    touchMode = true;
    document.body.classList.add('touch');
    padRight.hidden = false;
    padRight.appendChild(status);
    updatePads();
    fit();
  }

  function chose(device) {
    if (screenName !== 'startup' || handling) return;
    handling = device;
    updatePads();
  }

  // The help line for the handling chosen, on this device.
  function updateHelp() {
    let text;
    if (touchMode) {
      if (handling === 'joystick') text = '◀ ▶: Joystick · Feuer 1 und 2: seine Knöpfe';
      else if (handling === 'mouse') text = 'Wischen: Maus · Tippen: Klick';
      else text = 'Ins Bild tippen: Maus · „Joystick“: Joystick';
    } else if (handling === 'joystick') {
      text = '← →, Strg, ↑ oder Gamepad: Joystick · Esc: aufgeben · Tab: zu den Knöpfen';
    } else if (handling === 'mouse') {
      text = 'Maus: bewegen, klicken · Esc: aufgeben · Tab: zu den Knöpfen';
    } else {
      text = 'Klick ins Bild: Maus · Strg links: Joystick · Tab: zu den Knöpfen';
    }
    text = tr(text);
    if (help.textContent !== text) help.textContent = text;
  }

  function onScreen(name) {
    if (name === 'startup') handling = null;
    screenName = name;
    updatePads();
  }

  // What the pads offer on the present screen.
  function updatePads() {
    updateHelp();
    if (!touchMode) return;
    const naming = !finished && (screenName === 'highscore' || (nameStays && screenName === 'menu'));
    // The joystick's controls while the game reads it; the name entry reads keys.
    const joystick = handling === 'joystick' && !finished && !naming;
    const before = padLeft.hidden;
    padLeft.hidden = !joystick; // no empty pad beside the picture
    if (padLeft.hidden !== before) requestAnimationFrame(fit);
    chooseJoystick.hidden = finished || screenName !== 'startup' || handling !== null;
    stick.hidden = !joystick;
    fire.hidden = !joystick;
    escButton.hidden = finished;
    if (naming !== !nameForm.hidden) {
      nameForm.hidden = !naming;
      resetName();
      if (naming) nameField.focus(); // the device's keyboard comes up without a tap
      else nameField.blur();
    }
    // Where Esc ends the program it asks first.
    if (escConfirm && !escEndsTheProgram()) cancelEsc();
  }

  // Fingers on the picture: the first one down moves the mouse.
  const fingers = new Map();
  let mouseFinger = null;

  function tap() {
    chose('mouse');
    if (buttonsDown.has(0)) return;
    buttonsDown.add(0);
    push({kind: 6, a: 0, b: 1});
    setTimeout(() => {
      if (buttonsDown.delete(0)) push({kind: 6, a: 0, b: 0});
    }, kTapHoldMs);
  }

  // Default actions (scrolling, zooming, the mouse events a browser makes of
  // a tap) are the page's own business on the picture.
  canvas.addEventListener(
    'touchstart',
    (e) => {
      e.preventDefault();
      useTouch();
      startSound();
      nameField.blur(); // the device's keyboard folds away for the picture
      for (const t of e.changedTouches) {
        fingers.set(t.identifier, {x: t.clientX, y: t.clientY, fromX: t.clientX, fromY: t.clientY, moved: false});
        if (mouseFinger === null) mouseFinger = t.identifier;
      }
    },
    {passive: false},
  );

  canvas.addEventListener(
    'touchmove',
    (e) => {
      e.preventDefault();
      for (const t of e.changedTouches) {
        const f = fingers.get(t.identifier);
        if (!f) continue;
        const dx = t.clientX - f.x;
        const dy = t.clientY - f.y;
        f.x = t.clientX;
        f.y = t.clientY;
        if (Math.hypot(f.x - f.fromX, f.y - f.fromY) > kTapSlop) f.moved = true;
        if (t.identifier === mouseFinger && (dx || dy) && !finished) {
          push({kind: 5, x: dx, y: dy, a: canvas.clientWidth});
        }
      }
    },
    {passive: false},
  );

  function fingerUp(e, tapped) {
    e.preventDefault();
    startSound(); // the end of a touch may start sound where its start may not
    for (const t of e.changedTouches) {
      const f = fingers.get(t.identifier);
      if (!f) continue;
      fingers.delete(t.identifier);
      if (t.identifier === mouseFinger) mouseFinger = fingers.size ? fingers.keys().next().value : null;
      if (tapped && !f.moved && !finished) tap();
    }
  }
  canvas.addEventListener('touchend', (e) => fingerUp(e, true), {passive: false});
  canvas.addEventListener('touchcancel', (e) => fingerUp(e, false), {passive: false});

  // A control held while the finger is on it (the stick's sides, the
  // joystick's buttons): `press(down)` when it goes down and when it comes up,
  // but held at least as long as a tap holds the mouse's button, so that the
  // game sees even the shortest touch.
  function holdable(element, press) {
    let pointer = null;
    let downAt = 0;
    const up = () => {
      if (pointer === null) return;
      pointer = null;
      element.classList.remove('held');
      const release = () => {
        if (pointer === null) press(false);
      };
      const left = downAt + kTapHoldMs - performance.now();
      if (left > 0) setTimeout(release, left);
      else release();
    };
    element.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      useTouch();
      startSound();
      if (pointer !== null || finished) return;
      pointer = e.pointerId;
      downAt = performance.now();
      if (element.setPointerCapture) element.setPointerCapture(e.pointerId);
      element.classList.add('held');
      press(true);
    });
    element.addEventListener('pointerup', (e) => {
      startSound();
      if (e.pointerId === pointer) up();
    });
    element.addEventListener('pointercancel', up);
    element.addEventListener('lostpointercapture', up);
    element.addEventListener('contextmenu', (e) => e.preventDefault());
  }

  holdable(document.getElementById('stick-left'), (down) => push({kind: 3, a: -1, b: down ? 1 : 0}));
  holdable(document.getElementById('stick-right'), (down) => push({kind: 3, a: 1, b: down ? 1 : 0}));
  holdable(document.getElementById('fire-1'), (down) => push({kind: 4, a: 1, b: down ? 1 : 0}));
  holdable(document.getElementById('fire-2'), (down) => push({kind: 4, a: 2, b: down ? 1 : 0}));
  // At the prompt: the joystick chosen by its button 1.
  holdable(chooseJoystick, (down) => {
    if (down) chose('joystick');
    push({kind: 4, a: 1, b: down ? 1 : 0});
  });

  // At the start-up prompt and in the menu Esc ends the program: the
  // button asks again there, so that a slip of the finger ends nothing.
  const kEscConfirmMs = 3000;
  let escConfirm = null; // the timer while the button asks
  const escEndsTheProgram = () => screenName === 'startup' || screenName === 'menu';

  function cancelEsc() {
    clearTimeout(escConfirm);
    escConfirm = null;
    escButton.textContent = 'Esc';
    escButton.classList.remove('asking');
  }

  escButton.addEventListener('click', () => {
    startSound();
    escButton.blur();
    if (finished) return;
    if (!nameForm.hidden && !nameOver) return endName('Esc'); // after the keys the field has still to hand over
    if (escEndsTheProgram() && !escConfirm) {
      escButton.textContent = tr('Beenden?');
      escButton.classList.add('asking');
      escConfirm = setTimeout(cancelEsc, kEscConfirmMs);
      return;
    }
    cancelEsc();
    push({kind: 1, name: 'Esc'});
  });

  // The name as the device's keyboard types it. The game's name entry has
  // ten cells and a cursor: a character fills the cell under it and moves
  // on, Backspace moves back and leaves the cell as it is, and the tenth
  // cell, Enter or Esc end it. The page keeps what the cells hold and sends
  // the keys that make them the field's text (back to where they differ,
  // then the rest, so an autocorrection or a composed umlaut arrives too);
  // Enter first blanks the cells the field no longer has. Once the entry
  // has ended the field sends nothing more: after the tenth character the
  // game is at its menu, where a key means a new game or the end. The field
  // takes only what the PC's keyboard types (the host names those characters).
  const kNameCells = 10;
  // The PC keeps 15 keys nobody has read: the field hands over no more than
  // this many ahead of those the PC has taken (a word replaced takes up to 19).
  const kNameKeysAhead = 10;
  let nameCharacters = null; // a Set, once the host has named them
  let nameCells = []; // what the game's cells hold, as the field typed them
  let nameCursor = 0;
  let nameOver = false;
  // The tenth character ended the entry: the field stays, read-only, until
  // the player's Enter or a touch elsewhere, also once the menu is on (the
  // keyboard's Enter, or a finger on its way there, would reach the menu).
  let nameStays = false;
  let nameWaiting = []; // keys for the game not yet handed over
  let nameKeysGiven = 0;
  let nameKeysTaken = 0; // of those, the ones in the recording

  function resetName() {
    nameField.value = '';
    nameField.readOnly = false;
    nameCells = [];
    nameCursor = 0;
    nameOver = false;
    nameStays = false;
    nameWaiting = [];
    nameKeysGiven = nameKeysTaken = 0;
  }

  function handName() {
    while (nameWaiting.length && nameKeysGiven - nameKeysTaken < kNameKeysAhead) {
      push(nameWaiting.shift());
      ++nameKeysGiven;
    }
  }

  // The recording's lines of keys the PC has taken.
  function nameKeysRecorded(lines) {
    if (!nameKeysGiven) return;
    const keys = lines.match(/^([0-9.]+ms key |# [0-9.]+ms: a key )/gm);
    if (!keys) return;
    nameKeysTaken = Math.min(nameKeysGiven, nameKeysTaken + keys.length);
    handName();
  }

  // A character, Backspace, Enter or Esc for the game's entry.
  function toName(key) {
    if (nameOver) return;
    if (key.kind === 2) {
      nameCells[nameCursor++] = key.name;
      nameOver = nameCursor === kNameCells;
    } else if (key.name === 'Backspace') {
      nameCursor = Math.max(nameCursor - 1, 0);
    } else {
      nameOver = true;
    }
    nameWaiting.push(key);
    handName();
    if (!nameOver) return;
    nameField.readOnly = true; // it keeps the focus: an Enter after it goes nowhere
    nameStays = key.kind === 2;
  }

  const typable = (c) => !nameCharacters || nameCharacters.has(c);

  function nameFromField(e) {
    if (nameOver) return;
    const value = nameField.value;
    const text = Array.from(value).filter(typable);
    // The field shows what the game gets (once a word being composed is done).
    if (text.join('') !== value && !(e && e.isComposing)) {
      const caret = Array.from(value.slice(0, nameField.selectionEnd ?? value.length)).filter(typable).length;
      nameField.value = text.join('');
      const at = text.slice(0, caret).join('').length;
      nameField.setSelectionRange(at, at);
    }
    let same = 0;
    while (same < text.length && same < nameCursor && nameCells[same] === text[same]) ++same;
    while (nameCursor > same) toName({kind: 1, name: 'Backspace'});
    for (const ch of text.slice(same, kNameCells)) toName({kind: 2, name: ch});
  }

  function endName(name) {
    if (!nameOver) {
      let last = nameCells.length;
      while (last > nameCursor && nameCells[last - 1] === ' ') --last;
      while (nameCursor < last && !nameOver) toName({kind: 2, name: ' '});
      toName({kind: 1, name});
    }
    nameStays = false;
    updatePads();
  }

  nameField.addEventListener('input', nameFromField);
  // While the name is typed the bar below makes way: the device's keyboard
  // leaves the picture little room.
  nameField.addEventListener('focus', () => {
    document.body.classList.add('typing');
    fit();
  });
  nameField.addEventListener('blur', () => {
    document.body.classList.remove('typing');
    fit();
    if (nameStays) endName(); // a touch elsewhere
  });
  nameField.addEventListener('compositionend', () => nameFromField(null));
  nameField.addEventListener('keydown', (e) => {
    startSound();
    if (e.key === 'Enter' || e.key === 'Escape') {
      e.preventDefault();
      endName(e.key === 'Enter' ? 'Enter' : 'Esc');
    }
  });
  nameForm.addEventListener('submit', (e) => e.preventDefault());

  // A device whose main pointer is a finger shows the controls at once;
  // any other shows them with its first touch.
  if (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) useTouch();

  // ---------------------------------------------------------------- storage

  function storageGet(key) {
    try {
      const text = window.localStorage.getItem(kStoragePrefix + key);
      if (text === null) return null;
      const binary = atob(text);
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
      return bytes;
    } catch (e) {
      return null; // no storage (a private window that refuses it): the table lives as long as the page
    }
  }

  function storagePut(key, bytes) {
    try {
      let binary = '';
      for (const b of bytes) binary += String.fromCharCode(b);
      window.localStorage.setItem(kStoragePrefix + key, btoa(binary));
    } catch (e) {
      say(tr('Die Bestenliste kann in diesem Browser nicht gespeichert werden.'));
    }
  }

  // ---------------------------------------------------------------- the run

  // Each game is a fresh instance of the program (its own memory and files);
  // starting another (a replay) puts the one before aside, asleep for good.
  let run = null; // the page's calls for the game that runs now
  let starting = null; // those of a game about to replace it, until it begins
  let recording = []; // its input as the PC took it, in the format of --record

  // The status line (announced to a screen reader): one line, and maybe the
  // program's own words for it on hovering.
  function say(line, detail = '') {
    clearTimeout(noteTimer);
    noted = null;
    status.textContent = line;
    status.title = detail;
  }

  // A note for a few seconds (or until endNote), after which the line says
  // again what it said.

  function note(line, ms = kNoteMs) {
    const before = noted || {line: status.textContent, detail: status.title};
    say(line);
    noted = before;
    if (ms !== Infinity) noteTimer = setTimeout(endNote, ms);
  }

  function endNote() {
    if (!noted) return;
    const {line, detail} = noted;
    say(line, detail);
  }

  // The program's reason for refusing a script, as one German line that
  // names the file; its own words stay in rotorflug.refusal and the tooltip.
  function refusalLine(file, error) {
    const name = tr('„{0}“', file);
    let m = /^cannot read script .*: it is larger than (\d+) MiB$/.exec(error);
    if (m) return tr('{0} ist zu groß für eine Aufnahme (höchstens {1} MiB).', name, m[1]);
    m = /^script:(\d+): (.*)$/.exec(error);
    if (m) {
      const [, line, why] = m;
      if (/UTF-8/.test(why)) return tr('{0} ist keine Textdatei (Zeile {1}).', name, line);
      if (/header|'#: /.test(why)) return tr('{0}: Der Kopf der Aufnahme ist fehlerhaft (Zeile {1}).', name, line);
      if (/after the recording's end/.test(why)) {
        return tr('{0}: Nach dem Ende der Aufnahme folgt noch etwas (Zeile {1}).', name, line);
      }
      return tr('{0} ist keine abspielbare Aufnahme: Zeile {1} ist fehlerhaft.', name, line);
    }
    m = /^script: (.*)$/.exec(error);
    if (m) {
      if (/neither the shipped one nor in the recording|is not the file its SHA-256 names/.test(m[1])) {
        return tr('{0} wurde mit Levels aufgenommen, die diese Seite nicht hat.', name);
      }
      if (/lacks its/.test(m[1])) return tr('{0}: Dem Kopf der Aufnahme fehlt eine Zeile.', name);
      return tr('{0}: Der Anfang der Aufnahme ist fehlerhaft.', name);
    }
    return tr('{0} lässt sich nicht abspielen.', name);
  }

  // A scripted game is finite and kept whole, to be compared with another run.
  function trace(line) {
    if (line.includes('"event":"screen"')) onScreen(JSON.parse(line).name);
    const frame = line.includes('"event":"frame"');
    if (frame) rotorflug.lastFrame = line;
    if (!frame || run.scriptText !== null) rotorflug.trace.push(line);
  }

  function finishedRun(code) {
    finished = true;
    rotorflug.exitCode = code;
    events.length = 0;
    if (document.pointerLockElement) document.exitPointerLock();
    videoMode(false);
    updatePads();
    updateRunControls();
    const end = 'Das Spiel ist zu Ende.';
    say(end);
    consoleText((consoleView.textContent && !consoleView.textContent.endsWith('\n') ? '\n' : '') + end + '\n');
    newGameButton.hidden = false;
    newGameButton.focus();
    if (run.scriptText === null) offerSubmission(recording.join(''));
  }

  // The browser's lock of the high-score table, which all the page's tabs
  // share: `granted` once this page holds it (or after kTableLockPatienceMs,
  // when another tab does not let it go); it returns false when the run no
  // longer wants it, and the lock goes at once.
  const kTableLockPatienceMs = 5000;
  let tableRelease = null;

  function lockTable(granted) {
    const hold = () => {
      if (!granted()) unlockTable();
    };
    if (!navigator.locks || !window.AbortSignal || !AbortSignal.timeout) return setTimeout(hold, 0);
    navigator.locks
      .request('rotorflug/l.dat', {signal: AbortSignal.timeout(kTableLockPatienceMs)}, () => {
        const held = new Promise((resolve) => {
          tableRelease = resolve;
        });
        hold();
        return held;
      })
      .catch(() => {
        // Another tab kept it too long: the table is written all the same,
        // whole, as where there is no lock.
        hold();
      });
  }

  function unlockTable() {
    if (tableRelease) tableRelease();
    tableRelease = null;
  }

  const calls = {
    takeEvent: () => events.shift() || null,
    wakeOnInput: (wake) => {
      waker = wake;
    },
    gamepad,
    present,
    refreshMs: () => refresh,
    pauseWhenAway,
    capture,
    videoMode,
    consoleText,
    trace,
    audioPush,
    storageGet,
    storagePut,
    record: (lines) => {
      recording.push(lines);
      nameKeysRecorded(lines);
    },
    nameCharacters: (codes) => {
      nameCharacters = new Set(Array.from(codes, (c) => String.fromCodePoint(c)));
    },
    finished: finishedRun,
    lockTable,
    unlockTable,
  };

  const kTableRestore = 1;
  const kTableSave = 2;

  // The program's factory, once rotorflug.js has loaded, with its code
  // compiled once: every game of this page (a new one, a replay) runs the
  // build the page came with, even after a newer one has taken the cache.
  const compiled = () =>
    fetch('rotorflug.wasm')
      .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error('rotorflug.wasm: ' + r.status))))
      .then((bytes) => WebAssembly.compile(bytes));
  // Streaming wants the server to call it application/wasm; any other gets it whole.
  const code = WebAssembly.compileStreaming
    ? WebAssembly.compileStreaming(fetch('rotorflug.wasm')).catch(compiled)
    : compiled();
  const program = new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = 'rotorflug.js';
    script.onload = () => resolve(window.createRotorflug);
    script.onerror = () => reject(new Error('rotorflug.js'));
    document.body.appendChild(script);
  }).then((create) =>
    code.then((module) => (options) =>
      create({
        ...options,
        instantiateWasm: (imports, done) => {
          WebAssembly.instantiate(module, imports)
            .then((instance) => done(instance, module))
            .catch((e) => {
              rotorflug.error = String(e);
              say(tr('Fehler: {0}', e.message));
            });
          return {};
        },
      }),
    ),
  );

  // A game with `scriptText` (null: none) replayed, and what it may do with
  // the table in the browser's storage.
  // The game under way goes on until the new one begins: a script that the
  // program refuses leaves it as it was. `name` is the file the script came
  // from; `onBegin` is called as the new game begins.
  function startRun(scriptText, tableStorage, {name = null, onBegin = null} = {}) {
    if (starting) starting.retired = true; // a start not yet begun gives way
    const next = {...calls, scriptText, tableStorage, name, language, retired: false};
    next.begin = () => {
      if (next.retired) return;
      starting = null;
      began(next);
      if (onBegin) onBegin();
    };
    next.scriptRefused = (error) => {
      next.retired = true;
      if (starting === next) starting = null;
      rotorflug.refusal = error;
      say(refusalLine(name || scriptName || tr('Skript'), error), error);
    };
    starting = next;
    rotorflug.refusal = null;
    program
      .then((create) =>
        create({
          page: next,
          arguments: ['--language', next.language],
          print: (text) => consoleText(text + '\n'),
          printErr: (text) => console.warn(text),
          onAbort: (what) => {
            rotorflug.error = String(what);
            say(tr('Fehler: {0}', what));
          },
        }),
      )
      .catch((e) => {
        rotorflug.error = String(e);
        say(tr('Fehler: {0}', e.message));
      });
  }

  function began(next) {
    if (run) run.retired = true;
    run = next;
    // As at the first visit: the mouse is free, and the first click into the
    // picture takes it and is the game's.
    if (document.pointerLockElement) document.exitPointerLock();
    lockedBefore = false;
    events.length = 0;
    buttonsDown.clear();
    waker = null;
    finished = false;
    recording = [];
    rotorflug.trace = [];
    rotorflug.lastFrame = null;
    rotorflug.screenshots = {};
    rotorflug.exitCode = null;
    rotorflug.error = null;
    rotorflug.runs += 1;
    consoleView.textContent = '';
    screenName = null;
    handling = null;
    newGameButton.hidden = true;
    updateRunControls();
    updatePads();
    say('');
  }

  // ---------------------------------------------------------------- replays

  // A recording (of --record, or saved here) dropped onto the page or opened
  // replays as --headless --script does, with picture and sound. It starts
  // with the game's own table, as a run in an empty directory does, and
  // leaves the player's table in the browser alone.
  // A bad file leaves the game under way as it is, and says why in one line.
  function replay(file) {
    startSound();
    file
      .text()
      .then((text) => {
        const nul = text.indexOf('\0');
        if (nul >= 0) {
          const line = text.slice(0, nul).split('\n').length;
          rotorflug.refusal = 'NUL in line ' + line;
          say(tr('„{0}“ ist keine Aufnahme: Zeile {1} enthält ein Nullzeichen.', file.name, line));
          return;
        }
        startRun(text, 0, {name: file.name, onBegin: () => say(replayLine(file.name))});
      })
      .catch((e) => {
        say(tr('„{0}“ ist nicht lesbar: {1}', file.name, e.message));
      });
  }

  const replayLine = (what) => tr('Aufnahme: {0} · „Übernehmen“: selbst weiterspielen', what);

  // A replay stopped: the player goes on from the picture as it stands (the
  // rest of the recording and its end are dropped), or starts a fresh game.
  function takeOver() {
    if (!run || run.scriptText === null || finished || run.takenOver) return;
    run.takenOver = true;
    push({kind: 8});
    updateRunControls();
    say(tr('Übernommen: Du spielst weiter. Die Bestenliste dieser Aufnahme wird nicht gespeichert.'));
  }

  function newGame() {
    startSound();
    startRun(null, kTableRestore | kTableSave);
  }

  function updateRunControls() {
    // A script of the address (a test's) plays to its end.
    const replaying = Boolean(run) && run.scriptText !== null && !finished && run.tableStorage === 0;
    // A game under way in the language chosen before: a new one begins in the new one.
    const otherLanguage = Boolean(run) && !finished && run.scriptText === null && run.language !== language;
    takeOverButton.hidden = !replaying || Boolean(run.takenOver);
    newGameBarButton.hidden = !replaying && !otherLanguage;
  }

  // Chosen with the pointer, the choice gives the keys back to the game; from
  // the keyboard it keeps them, for the next Tab.
  let languageByPointer = false;
  languageChoice.addEventListener('pointerdown', () => {
    languageByPointer = true;
  });
  languageChoice.addEventListener('keydown', () => {
    languageByPointer = false;
  });
  languageChoice.addEventListener('change', () => {
    if (languageByPointer) languageChoice.blur();
    if (!kLanguages.includes(languageChoice.value)) return;
    language = languageChoice.value;
    try {
      window.localStorage.setItem(kLanguageKey, language);
    } catch (e) {
      // no storage: it holds for this page
    }
    applyLanguage();
    applySound();
    updateHelp();
    updateRunControls();
    if (!newGameBarButton.hidden) note(language === 'en' ? 'English from the next game on' : 'Deutsch ab dem nächsten Spiel');
  });

  takeOverButton.addEventListener('click', takeOver);
  newGameButton.addEventListener('click', newGame);
  newGameBarButton.addEventListener('click', newGame);

  replayButton.addEventListener('click', (e) => {
    startSound();
    backToGame(replayButton, e);
    replayFile.click();
  });
  replayFile.addEventListener('change', () => {
    if (replayFile.files.length) replay(replayFile.files[0]);
    replayFile.value = '';
  });
  const carriesFile = (e) => e.dataTransfer && Array.from(e.dataTransfer.types).includes('Files');
  document.addEventListener('dragover', (e) => {
    if (!carriesFile(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (e) => {
    if (!carriesFile(e)) return;
    e.preventDefault();
    if (e.dataTransfer.files.length) replay(e.dataTransfer.files[0]);
  });

  // The game so far as a script file.
  saveButton.addEventListener('click', (e) => {
    backToGame(saveButton, e);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob(recording, {type: 'text/plain'}));
    const stamp = new Date().toISOString().slice(0, 19).replace(/[T:]/g, '-');
    link.download = 'rotorflug-' + stamp + '.txt';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  });

  // ---------------------------------------------------------------- world board

  // The board answers JSON under its address: api/board (the best games),
  // api/runs (a recording sent, replayed there and ranked) and healthz. Its
  // address is the page's own when the board serves the page, or one the
  // player set (?board=URL or the field in its view), kept in the storage.
  const kBoardKey = 'rotorflug.board';
  const kBoardRows = 20;
  const kBoardWaitMs = 10000; // for one answer
  const kBoardPollMs = 1000; // between two questions about a game being replayed
  const kBoardPolls = 90;
  const kLargestRecording = 1 << 20; // what the board takes
  const kPlaceLookups = 10; // pages of 100 searched for a game's place

  const boardClose = document.getElementById('board-close');
  const boardLists = Array.from(document.querySelectorAll('#board-lists button'));
  const boardMessage = document.getElementById('board-message');
  const boardTable = document.getElementById('board-table');
  const boardRows = document.getElementById('board-rows');
  const boardBack = document.getElementById('board-back');
  const boardNext = document.getElementById('board-next');
  const boardRange = document.getElementById('board-range');
  const boardElsewhere = document.getElementById('board-elsewhere');
  const boardForm = document.getElementById('board-address');
  const boardUrl = document.getElementById('board-url');

  const boardRefusals = {
    empty: 'Die Aufnahme ist leer.',
    too_large: 'Die Aufnahme ist zu groß (höchstens 1 MiB).',
    not_a_recording: 'Das ist keine Aufnahme eines Spiels.',
    cut_short: 'Die Aufnahme ist unvollständig.',
    unknown_levels: 'Gewertet werden nur Spiele auf den mitgelieferten Levels.',
    not_verified: 'Das Nachspielen bestätigt das Spiel nicht.',
    too_slow: 'Die Bestenliste kam nicht rechtzeitig dazu; bitte später noch einmal.',
    rate_limited: 'Zu viele Anfragen; bitte später noch einmal.',
    database_unavailable: 'Die Bestenliste kann gerade nichts speichern; bitte später noch einmal.',
  };
  const kNoBoard = 'Keine Bestenliste erreichbar';

  let boardList = 'all'; // all players, 'mouse', 'joystick' or 'autopilot'
  let boardOffset = 0;
  let boardAsked = 0; // the latest question about the list: older answers are dropped
  let ownGame = null; // the recording of the game played here, to be sent
  let ownRun = null; // its id on the board, once it is there
  let boardAddress = ''; // as the player set it; '' for the page's own server
  let boardFound = null; // the search for the board's base: looked for once, and again when it was not found

  function boardSetting() {
    try {
      return window.localStorage.getItem(kBoardKey) || '';
    } catch (e) {
      return '';
    }
  }

  function setBoard(address) {
    try {
      if (address) window.localStorage.setItem(kBoardKey, address);
      else window.localStorage.removeItem(kBoardKey);
    } catch (e) {
      // no storage: the address holds for this page only
    }
    boardAddress = address;
    boardFound = null;
  }

  boardAddress = boardSetting();
  if (params.has('board')) setBoard(params.get('board').trim());

  // The base every path of the board is appended to ('http://host:port/').
  function boardBase(address) {
    try {
      const url = new URL(address || '/', window.location.href);
      if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
      url.search = '';
      url.hash = '';
      if (!url.pathname.endsWith('/')) url.pathname += '/';
      return url.href;
    } catch (e) {
      return null;
    }
  }

  function boardFetch(url, options = {}) {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), kBoardWaitMs);
    return fetch(url, {...options, cache: 'no-store', signal: abort.signal}).finally(() => clearTimeout(timer));
  }

  // The board's base, or null. The page's own server is asked for healthz
  // only when it answers the page with the header every answer of a board
  // has, so that a plain file server (scripts/web.sh) is never asked.
  async function lookForBoard() {
    const base = boardBase(boardAddress);
    if (!base) return null;
    try {
      if (!boardAddress) {
        const page = await boardFetch(window.location.href, {method: 'HEAD'});
        if (!page.headers.has('access-control-allow-origin')) return null;
      }
      const health = await (await boardFetch(base + 'healthz')).json();
      return health && typeof health.database === 'string' ? base : null;
    } catch (e) {
      return null;
    }
  }

  function findBoard() {
    if (!boardFound) {
      const found = lookForBoard();
      boardFound = found;
      found.then((base) => {
        if (!base && boardFound === found) boardFound = null;
      });
    }
    return boardFound;
  }

  // An answer of the board as {status, body, retry}; a network failure or
  // anything but JSON is a board that is not there.
  async function ask(url, options) {
    let response;
    let body;
    try {
      response = await boardFetch(url, options);
      body = await response.json();
    } catch (e) {
      boardFound = null;
      return null;
    }
    return {status: response.status, body: body || {}, retry: response.headers.get('Retry-After')};
  }

  function refusal(answer) {
    if (!answer) return tr(kNoBoard);
    const error = answer.body.error || '';
    let line = boardRefusals[error] ? tr(boardRefusals[error]) : tr('Die Bestenliste lehnt ab ({0}).', error || answer.status);
    if (error === 'rate_limited' && /^\d+$/.test(answer.retry || '')) {
      line = tr('Zu viele Anfragen; bitte in {0} s noch einmal.', answer.retry);
    }
    return line;
  }

  // ---- the view

  function boardQuery() {
    const q = new URLSearchParams({
      autopilot: String(boardList === 'autopilot'),
      offset: String(boardOffset),
      limit: String(kBoardRows),
    });
    if (boardList === 'mouse' || boardList === 'joystick') q.set('control', boardList);
    return q;
  }

  function cell(row, text, className) {
    const td = document.createElement('td');
    td.textContent = text; // a name is the player's text, never markup
    if (className) td.className = className;
    row.appendChild(td);
    return td;
  }

  function showRuns(page) {
    boardRows.replaceChildren();
    for (const entry of page.runs) {
      const row = document.createElement('tr');
      row.dataset.id = String(entry.id);
      if (entry.id === ownRun) row.className = 'own';
      cell(row, String(entry.place), 'place');
      cell(row, entry.name === null ? tr('ohne Namen') : entry.name, entry.name === null ? 'name nameless' : 'name');
      cell(row, String(entry.score), 'number');
      cell(row, String(entry.levelsCompleted), 'number');
      cell(row, tr(entry.won ? 'ja' : 'nein'), 'won');
      const watchButton = document.createElement('button');
      watchButton.type = 'button';
      watchButton.textContent = tr('Ansehen');
      watchButton.addEventListener('click', () => watch(entry));
      cell(row, '').appendChild(watchButton);
      boardRows.appendChild(row);
    }
    boardTable.hidden = page.runs.length === 0;
    const last = page.offset + page.runs.length;
    boardRange.textContent = page.runs.length ? tr('{0}–{1} von {2}', page.offset + 1, last, page.total) : '';
    boardBack.disabled = page.offset === 0;
    boardNext.disabled = last >= page.total;
  }

  function showNoRuns(message) {
    boardRows.replaceChildren();
    boardTable.hidden = true;
    boardRange.textContent = '';
    boardBack.disabled = true;
    boardNext.disabled = true;
    boardMessage.textContent = message;
  }

  async function showBoard() {
    const asked = ++boardAsked;
    boardMessage.textContent = tr('Wird geladen …');
    const base = await findBoard();
    if (asked !== boardAsked) return;
    if (!base) {
      boardElsewhere.open = true; // where the player may give another
      return showNoRuns(tr(kNoBoard));
    }
    const answer = await ask(base + 'api/board?' + boardQuery());
    if (asked !== boardAsked) return;
    if (!answer || answer.status !== 200 || !Array.isArray(answer.body.runs)) return showNoRuns(refusal(answer));
    if (!answer.body.runs.length && boardOffset > 0 && answer.body.total > 0) {
      boardOffset = Math.max(0, Math.floor((answer.body.total - 1) / kBoardRows) * kBoardRows);
      return showBoard(); // the list got shorter since the last page
    }
    boardMessage.textContent = answer.body.runs.length ? '' : tr('Noch keine Spiele in dieser Liste.');
    showRuns(answer.body);
  }

  function openBoard() {
    if (document.pointerLockElement) document.exitPointerLock();
    boardView.hidden = false;
    boardUrl.value = boardAddress;
    boardElsewhere.open = Boolean(boardAddress);
    updateAway();
    boardClose.focus();
    showBoard();
  }

  function closeBoard() {
    boardView.hidden = true;
    ++boardAsked;
    if (document.activeElement && boardView.contains(document.activeElement)) document.activeElement.blur();
    updateAway();
  }

  boardButton.addEventListener('click', () => {
    startSound();
    boardButton.blur();
    openBoard();
  });
  boardClose.addEventListener('click', closeBoard);
  for (const button of boardLists) {
    button.addEventListener('click', () => {
      boardList = button.dataset.list;
      boardOffset = 0;
      for (const b of boardLists) b.setAttribute('aria-pressed', String(b === button));
      showBoard();
    });
  }
  // Another page of the list is read from its top.
  boardBack.addEventListener('click', () => {
    boardOffset = Math.max(0, boardOffset - kBoardRows);
    showBoard().then(() => boardView.scrollTo(0, 0));
  });
  boardNext.addEventListener('click', () => {
    boardOffset += kBoardRows;
    showBoard().then(() => boardView.scrollTo(0, 0));
  });
  boardForm.addEventListener('submit', (e) => {
    e.preventDefault();
    const address = boardUrl.value.trim();
    if (address && !boardBase(address)) {
      boardMessage.textContent = tr('Keine gültige Adresse (http:// oder https://).');
      return;
    }
    setBoard(address);
    boardOffset = 0;
    showBoard();
  });

  // A game of the board replays here as a recording file opened on the page does.
  async function watch(entry) {
    startSound();
    const base = await findBoard();
    const got = base ? await boardFetch(base + 'api/runs/' + entry.id + '/recording').catch(() => null) : null;
    const text = got && got.ok ? await got.text().catch(() => null) : null;
    if (text === null) {
      boardMessage.textContent = got ? tr('Die Aufnahme ist nicht zu haben.') : tr(kNoBoard);
      return;
    }
    closeBoard();
    const who = tr('Platz {0} der Weltbestenliste, {1}', entry.place, entry.name === null ? tr('ohne Namen') : entry.name);
    startRun(text, 0, {name: who, onBegin: () => say(replayLine(who))});
  }

  // ---- sending a game

  function offerSubmission(text) {
    if (!text.includes('\n#: end ')) return;
    ownGame = text;
    ownRun = null;
    submitButton.hidden = false;
    submitButton.disabled = false;
    submitButton.textContent = tr('Einreichen');
  }

  const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // The game's place among the players' games, if it is among the first.
  async function placeOf(base, id) {
    for (let page = 0; page < kPlaceLookups; ++page) {
      const q = new URLSearchParams({autopilot: 'false', offset: String(page * 100), limit: '100'});
      const answer = await ask(base + 'api/board?' + q);
      if (!answer || answer.status !== 200 || !Array.isArray(answer.body.runs)) return null;
      const entry = answer.body.runs.find((r) => r.id === id);
      if (entry) return {place: entry.place, total: answer.body.total};
      if (answer.body.runs.length < 100) return null;
    }
    return null;
  }

  async function verdict(base, run, again) {
    const before = again ? tr('Schon eingereicht. ') : '';
    if (!run.ranked) {
      return (
        before +
        (run.autopilot
          ? tr('Ein Spiel des Autopiloten: es steht in seiner eigenen Liste.')
          : tr('Kein Spiel bis zur Bestenliste gespielt: nichts zu werten.'))
      );
    }
    const points = tr(run.score === 1 ? '{0} Punkt' : '{0} Punkte', run.score);
    const who = run.name === null ? tr('ohne Namen') : run.name;
    const place = await placeOf(base, run.id);
    const where = place ? tr('Platz {0} von {1}', place.place, place.total) : tr('in der Liste');
    return before + tr('Weltbestenliste: {0} – {1}, {2}', where, points, who);
  }

  async function submit() {
    const text = ownGame;
    submitButton.disabled = true;
    const say = (line) => {
      status.textContent = line;
      if (!boardView.hidden) boardMessage.textContent = line;
    };
    say(tr('Wird eingereicht …'));
    let sent = false;
    try {
      const base = await findBoard();
      if (!base) return say(tr(kNoBoard));
      if (new Blob([text]).size > kLargestRecording) return say(tr(boardRefusals.too_large));
      let answer = await ask(base + 'api/runs', {method: 'POST', headers: {'Content-Type': 'text/plain'}, body: text});
      const again = Boolean(answer && answer.body.duplicate);
      for (let polls = 0; answer && answer.body.status === 'pending' && answer.body.id; ++polls) {
        if (polls === kBoardPolls) return say(tr('Wird noch geprüft; später in der Weltbestenliste nachsehen.'));
        say(tr('Wird geprüft …'));
        await wait(kBoardPollMs);
        answer = await ask(base + 'api/runs/' + answer.body.id);
      }
      if (!answer || answer.body.status !== 'verified') return say(refusal(answer));
      sent = true;
      ownRun = answer.body.id;
      say(await verdict(base, answer.body, again));
      if (!boardView.hidden) showBoard();
    } finally {
      submitButton.disabled = sent;
      if (sent) submitButton.textContent = tr('Eingereicht');
    }
  }

  submitButton.addEventListener('click', (e) => {
    backToGame(submitButton, e);
    if (ownGame) submit();
  });

  updateHelp();

  // A script given with the address only reads the stored table, as a
  // headless run with that table does.
  if (scriptName) {
    fetch(scriptName)
      .then((r) => (r.ok ? r.text() : Promise.reject(new Error(r.status + ' ' + r.statusText))))
      .then((text) => startRun(text, kTableRestore, {name: scriptName}))
      .catch((e) => {
        rotorflug.error = 'script ' + scriptName + ': ' + e.message;
        say(tr('„{0}“ ist nicht lesbar: {1}', scriptName, e.message));
      });
  } else {
    startRun(null, kTableRestore | kTableSave);
  }
})();
