// The page offline: every file of the page, the program and its level files
// (built into the program) are kept in a cache named after a hash of them all,
// made when the page is built (web_build.cmake fills in the name and the
// files). A new build has a new name: it fills its own cache and throws the
// old one away, so a player never runs a page of one build with a program of
// another.
'use strict';

const kCache = '@ROTORFLUG_CACHE@';
const kFiles = [@ROTORFLUG_FILES@];
const kPrefix = 'rotorflug-';

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(kCache)
      .then((cache) => cache.addAll(kFiles.map((f) => new Request(f, {cache: 'reload'}))))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith(kPrefix) && n !== kCache).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()),
  );
});

// The page itself whatever its address says after the '?' (?nopause,
// ?script=FILE); its files as kept; anything else (a script) from the network.
// The world board's answers, when it serves the page, are never the
// worker's: each is the board's of the moment.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin) return;
  if (url.pathname.startsWith(scope.pathname + 'api/') || url.pathname === scope.pathname + 'healthz') return;
  const page = request.mode === 'navigate' && (url.pathname === scope.pathname || url.pathname === scope.pathname + 'index.html');
  event.respondWith(
    caches
      .open(kCache)
      .then((cache) => cache.match(page ? './' : request, {ignoreSearch: page}))
      .then((kept) => kept || fetch(request)),
  );
});
