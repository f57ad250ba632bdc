// Runs inside the game's module before main: the data folder is a file system kept in the
// browser's IndexedDB, read in before the game starts. A browser that refuses storage
// leaves the folder in memory and says why, and the game runs without saving.
Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
  var dir = "/brisko-data";
  ENV["BRISKO_DATA_DIR"] = dir;
  FS.mkdir(dir);
  var refuse = function (why) {
    Module["briskoStorageRefused"] = why;
    console.warn("brisko: the browser keeps no data for this page: " + why);
  };
  var idb = null;
  try { idb = window.indexedDB; } catch (e) { refuse(String(e.message || e)); return; }
  if (!idb) { refuse("no IndexedDB"); return; }
  try {
    FS.mount(IDBFS, {}, dir);
  } catch (e) { refuse(String(e.message || e)); return; }
  addRunDependency("brisko-data");
  var done = false;
  var finish = function (why) {
    if (done) return;
    done = true;
    if (why) refuse(why);
    removeRunDependency("brisko-data");
  };
  // A storage that never answers is as good as none.
  setTimeout(function () { finish("IndexedDB did not answer"); }, 5000);
  FS.syncfs(true, function (err) { finish(err ? String(err.message || err.name || err) : ""); });
});

// Browsers start sound only after the player touches the page: the sound device's audio
// context resumes on the first click, key or touch. (SDL's sound calls this by name.)
var autoResumeAudioContext = function (ctx) {
  var resume = function () {
    if (ctx.state === "suspended") ctx.resume();
  };
  ["pointerdown", "keydown", "touchstart", "mousedown"].forEach(function (kind) {
    window.addEventListener(kind, resume, true);
  });
};

// SDL's sound calls back into the game through this by name.
var dynCall = function (sig, ptr, args) {
  return wasmTable.get(ptr).apply(null, args || []);
};
