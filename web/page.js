// The page around the game: the URL's parameters as the game's command line, the loading
// bar, a clear message where the browser cannot run it, and the portal stand-in (advertisements and sign-in) the game calls.
(function () {
  "use strict";
  var files = window.BRISKO_FILES || {};
  var statusEl = document.getElementById("status");
  var barEl = document.querySelector("#bar > div");
  var loadingEl = document.getElementById("loading");
  function status(text, share) {
    statusEl.textContent = text;
    if (share !== undefined) barEl.style.width = Math.round(Math.max(0, Math.min(1, share)) * 100) + "%";
  }
  function fatal(text) {
    status(text);
    barEl.parentNode.style.display = "none";
    console.error("brisko: " + text);
  }

  // Without WebGL2 there is nothing to draw with: say so instead of a blank page.
  var probe = document.createElement("canvas");
  var gl = null;
  try { gl = probe.getContext("webgl2"); } catch (e) { gl = null; }
  if (!gl) {
    fatal("Brisko needs WebGL 2, which this browser does not offer (or has turned off). " +
          "Try an up-to-date browser, or turn graphics acceleration back on.");
    return;
  }

  // A pointer lock the browser refuses (no click yet, the page in the background) is no
  // error: the camera turns by dragging until the next click locks it.
  var lock = Element.prototype.requestPointerLock;
  if (lock) {
    Element.prototype.requestPointerLock = function () {
      var asked = lock.apply(this, arguments);
      if (asked && asked.catch) asked.catch(function (e) { console.warn("brisko: no pointer lock yet: " + e.message); });
      return asked;
    };
  }

  // ?scene=2&autopilot&dump-state -> --scene 2 --autopilot --dump-state -
  var params = new URLSearchParams(window.location.search);
  var args = [];
  var inputScript = null;
  var allowed = { scene: 1, autopilot: 0, connect: 1, seconds: 1, frames: 1, touch: 0, "dump-state": 0,
                  "input-script": 1, directory: 1, headless: 0 };
  params.forEach(function (value, key) {
    if (!(key in allowed)) { console.warn("brisko: unknown page parameter " + key + " (ignored)"); return; }
    if (key === "dump-state") { args.push("--dump-state", "-"); return; }
    if (key === "input-script") { inputScript = value; args.push("--input-script", "/input-script.json"); return; }
    args.push("--" + key);
    if (allowed[key]) args.push(value);
  });
  // The server list comes from the page's own origin unless a parameter names another.
  if (!params.has("directory") && /^https?:$/.test(location.protocol)) args.push("--directory", location.origin + "/servers");

  var started = false;
  var Module = {
    canvas: document.getElementById("canvas"),
    arguments: args,
    locateFile: function (name) { return files[name] || name; },
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    setStatus: function (text) {
      var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || "");
      if (m) status("Downloading… " + Math.round(m[1] / 1048576 * 10) / 10 + " of " + Math.round(m[2] / 1048576 * 10) / 10 + " MB", m[1] / m[2]);
      else if (text) status(text);
    },
    preRun: [],
    briskoFirstFrame: function () {
      loadingEl.style.display = "none";
      window.briskoFirstFrameMs = performance.now();
      console.log("brisko: first frame at " + Math.round(window.briskoFirstFrameMs) + " ms");
    },
    briskoEnded: function (code) { window.briskoExitCode = code; },
    onAbort: function (what) { fatal("The game stopped: " + what); }
  };
  if (inputScript) {
    Module.preRun.push(function () {
      addRunDependency("input-script");
      fetch(inputScript).then(function (r) {
        if (!r.ok) throw new Error("HTTP " + r.status);
        return r.text();
      }).then(function (text) {
        FS.writeFile("/input-script.json", text);
      }).catch(function (e) {
        console.error("brisko: cannot fetch the input script " + inputScript + ": " + e.message);
      }).then(function () { removeRunDependency("input-script"); });
    });
  }
  window.Module = Module;
  window.addEventListener("error", function (e) {
    if (!started) fatal("The game could not start: " + (e.message || "unknown error"));
  });

  // The portal stand-in: what a portal's SDK would do, in panels of the page's own.
  var adEl = document.getElementById("portal-ad");
  var adCount = document.getElementById("portal-ad-count");
  var adText = document.getElementById("portal-ad-text");
  var bannerEl = document.getElementById("portal-banner");
  var signEl = document.getElementById("portal-signin");
  var nextId = 1;
  var showing = null;
  var portal = {
    reports: [],
    watchSeconds: 5,
    showAd: function (kind, unit) {
      if (showing) return 0;
      var id = nextId++;
      var left = kind === "rewarded" ? portal.watchSeconds : 3;
      showing = { id: id, timer: 0 };
      adText.textContent = (kind === "rewarded" ? "Rewarded advertisement" : "Advertisement") + " (" + unit + ")";
      adCount.textContent = String(left);
      adEl.style.display = "flex";
      portal.reports.push({ what: "ad", id: id, event: "shown", impression: { currency: "RUB", revenue: "0.01" } });
      showing.timer = setInterval(function () {
        left -= 1;
        adCount.textContent = String(Math.max(0, left));
        if (left <= 0) portal.endAd("ended");
      }, 1000);
      return id;
    },
    endAd: function (how) {
      if (!showing) return;
      clearInterval(showing.timer);
      portal.reports.push({ what: "ad", id: showing.id, event: how });
      showing = null;
      adEl.style.display = "none";
      Module.canvas.focus();
    },
    showBanner: function (shown) { bannerEl.style.display = shown ? "flex" : "none"; },
    signIn: function () {
      signEl.style.display = "flex";
      return 1;
    },
    answerSignIn: function (ok) {
      signEl.style.display = "none";
      portal.reports.push({ what: "signin", ok: !!ok });
    }
  };
  document.getElementById("portal-ad-close").addEventListener("click", function () { portal.endAd("closed"); });
  document.getElementById("portal-signin-yes").addEventListener("click", function () { portal.answerSignIn(true); });
  document.getElementById("portal-signin-no").addEventListener("click", function () { portal.answerSignIn(false); });
  window.BriskoPortal = portal;

  status("Downloading…", 0);
  var script = document.createElement("script");
  script.src = files["brisko.js"] || "brisko.js";
  script.onload = function () { started = true; };
  script.onerror = function () { fatal("The game's files could not be downloaded. Check the connection and reload."); };
  document.body.appendChild(script);
})();
