// The web host's calls into the page (page_bridge.h): each one turns the
// host's memory into JavaScript values and hands them to Module.page, the
// object page.js sets up before the program starts.
mergeInto(LibraryManager.library, {
  rf_take_event: function (ints, reals, name, nameSize) {
    var e = Module.page.takeEvent();
    if (!e) return 0;
    HEAP32[ints >> 2] = e.a | 0;
    HEAP32[(ints >> 2) + 1] = e.b | 0;
    HEAPF64[reals >> 3] = e.x || 0;
    HEAPF64[(reals >> 3) + 1] = e.y || 0;
    stringToUTF8(e.name || '', name, nameSize);
    return e.kind;
  },
  rf_gamepad: function (axis, state) {
    var pad = Module.page.gamepad();
    if (!pad) return 0;
    HEAPF64[axis >> 3] = pad.x;
    HEAP32[state >> 2] = pad.state;
    return 1;
  },
  rf_present: function (rgba) {
    Module.page.present(rgba ? HEAPU8.subarray(rgba, rgba + 320 * 200 * 4) : null);
  },
  // Control goes back to the browser (Asyncify) until `ms` have passed or the
  // page has queued input, whichever comes first. A run the page has put
  // aside (another game started in its place) never wakes again.
  rf_sleep: function (ms) {
    Asyncify.handleSleep(function (wakeUp) {
      var woken = false;
      var wake = function () {
        if (woken) return;
        woken = true;
        clearTimeout(timer);
        if (Module.page.retired) return;
        Module.page.wakeOnInput(null);
        {{{ runtimeKeepalivePop() }}}
        callUserCallback(wakeUp);
      };
      {{{ runtimeKeepalivePush() }}}
      var timer = setTimeout(wake, ms);
      Module.page.wakeOnInput(wake);
    });
  },
  rf_sleep__deps: ['$callUserCallback'],
  // Control goes back to the browser until this page holds the lock of the
  // high-score table that all its tabs share (rf_table_unlock lets it go).
  rf_table_lock: function () {
    Asyncify.handleSleep(function (wakeUp) {
      var page = Module.page;
      {{{ runtimeKeepalivePush() }}}
      page.lockTable(function () {
        if (page.retired) return false;
        {{{ runtimeKeepalivePop() }}}
        callUserCallback(wakeUp);
        return true;
      });
    });
  },
  rf_table_lock__deps: ['$callUserCallback'],
  rf_table_unlock: function () {
    Module.page.unlockTable();
  },
  // The script was refused (`text` says why); the page goes on with what ran before.
  rf_script_refused: function (text) {
    Module.page.scriptRefused(UTF8ToString(text));
  },
  // The run begins: the page's input, picture and sound are this run's from now on.
  rf_begin: function () {
    Module.page.begin();
  },
  rf_refresh_ms: function () {
    return Module.page.refreshMs();
  },
  rf_pause_when_away: function () {
    return Module.page.pauseWhenAway ? 1 : 0;
  },
  rf_capture: function (name) {
    Module.page.capture(UTF8ToString(name));
  },
  rf_video_mode: function (graphics) {
    Module.page.videoMode(graphics !== 0);
  },
  rf_console: function (text) {
    Module.page.consoleText(UTF8ToString(text));
  },
  rf_trace: function (line) {
    Module.page.trace(UTF8ToString(line));
  },
  rf_audio_push: function (samples, count) {
    return Module.page.audioPush(HEAP16.subarray(samples >> 1, (samples >> 1) + count)) ? 1 : 0;
  },
  rf_storage_get: function (key, buffer, size) {
    var bytes = Module.page.storageGet(UTF8ToString(key));
    if (!bytes || bytes.length > size) return -1;
    HEAPU8.set(bytes, buffer);
    return bytes.length;
  },
  rf_storage_put: function (key, data, size) {
    Module.page.storagePut(UTF8ToString(key), HEAPU8.slice(data, data + size));
  },
  rf_script_size: function () {
    var text = Module.page.scriptText;
    if (typeof text !== 'string') return -1;
    return Math.min(lengthBytesUTF8(text), 0x7fffffff);
  },
  rf_script_copy: function (buffer, size) {
    var text = Module.page.scriptText;
    if (typeof text !== 'string' || lengthBytesUTF8(text) + 1 > size) return -1;
    return stringToUTF8(text, buffer, size);
  },
  rf_table_storage: function () {
    return Module.page.tableStorage | 0;
  },
  rf_record: function (lines) {
    Module.page.record(UTF8ToString(lines));
  },
  rf_name_characters: function (codes, count) {
    Module.page.nameCharacters(HEAP32.subarray(codes >> 2, (codes >> 2) + count));
  },
  rf_finished: function (code) {
    Module.page.finished(code);
  },
});
