// Starts quorv_client in the page: a progress bar while the program and its
// data download, the per-user folder on the browser's persistent storage
// (IndexedDB) before the program starts, copied back there after each save
// and when the page is hidden, and a status the page's tests can read.
'use strict';
(function () {
  const USER_ROOT = '/libsdl';  // SDL's per-user folder in the browser lies below it
  const fill = document.getElementById('fill');
  const what = document.getElementById('what');
  const loading = document.getElementById('loading');
  const canvas = document.getElementById('canvas');
  const started = performance.now();
  const parts = { program: [0, 0], data: [0, 0] };
  const status = { stage: 'loading', scene: '', fps: 0, frames: 0, persisted: 0, errors: [],
                   loadedMs: 0, menuMs: 0, matchMs: 0 };
  window.qvStatus = status;

  function showProgress() {
    let done = 0;
    let total = 0;
    for (const key in parts) { done += parts[key][0]; total += parts[key][1]; }
    if (total > 0) fill.style.width = Math.min(100, (100 * done) / total).toFixed(1) + '%';
    if (total > 0) what.textContent = 'Downloading ' + (done / 1048576).toFixed(1) + ' / ' +
                                      (total / 1048576).toFixed(1) + ' MB';
  }

  // One copy to storage at a time; a save during a copy asks for one more.
  let syncing = false;
  let again = false;
  function persist() {
    if (!window.Module || !Module.FS || !status.mounted) return;
    if (syncing) { again = true; return; }
    syncing = true;
    Module.FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.warn('quorv_page: the per-user folder could not be stored: ' + err);
      else status.persisted += 1;
      if (again) { again = false; persist(); }
    });
  }

  const args = new URLSearchParams(location.search).getAll('arg');
  window.Module = {
    canvas: canvas,
    arguments: args,
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    qvPersist: persist,
    // The program's size from its response, its bytes counted as they come.
    instantiateWasm: function (imports, done) {
      fetch('quorv_client.wasm').then(function (response) {
        if (!response.ok) throw new Error('quorv_client.wasm: HTTP ' + response.status);
        const size = Number(response.headers.get('x-quorv-size') || response.headers.get('content-length') || 0);
        parts.program[1] = size;
        const reader = response.body.getReader();
        const chunks = [];
        function read() {
          return reader.read().then(function (step) {
            if (step.done) return;
            chunks.push(step.value);
            parts.program[0] += step.value.length;
            if (parts.program[1] < parts.program[0]) parts.program[1] = parts.program[0];
            showProgress();
            return read();
          });
        }
        return read().then(function () { return new Blob(chunks).arrayBuffer(); });
      }).then(function (bytes) {
        return WebAssembly.instantiate(bytes, imports);
      }).then(function (result) {
        done(result.instance, result.module);
      }).catch(function (err) {
        what.textContent = 'The game could not start: ' + err;
        console.error('quorv_page: ' + err);
      });
      return {};
    },
    setStatus: function (text) {
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) { parts.data = [Number(m[1]), Number(m[2])]; showProgress(); }
    },
    preRun: [function () {
      Module.FS.mkdir(USER_ROOT);
      Module.FS.mount(Module.IDBFS, {}, USER_ROOT);
      Module.addRunDependency('quorv-user-folder');
      Module.FS.syncfs(true, function (err) {
        if (err) console.warn('quorv_page: the stored per-user folder could not be read: ' + err);
        status.mounted = true;
        Module.removeRunDependency('quorv-user-folder');
      });
    }],
    onRuntimeInitialized: function () {
      status.stage = 'running';
      status.loadedMs = performance.now() - started;
      loading.style.display = 'none';
      canvas.focus();
    },
    // Scenes and frame rates the program reports (see the program's status line).
    qvScene: function (scene) {
      status.scene = scene;
      const at = performance.now() - started;
      if (scene === 'menu' && !status.menuMs) status.menuMs = at;
      if (scene === 'match' && !status.matchMs) status.matchMs = at;
    },
    qvFrames: function (fps, frames) { status.fps = fps; status.frames = frames; },
  };
  window.addEventListener('error', function (e) { status.errors.push(String(e.message || e)); });
  // A page that is hidden may be closed without another chance.
  document.addEventListener('visibilitychange', function () { if (document.hidden) persist(); });
  window.addEventListener('pagehide', persist);
  // Keys go to the game, not to the page's scrolling, once it runs.
  canvas.addEventListener('mousedown', function () { canvas.focus(); });
})();
