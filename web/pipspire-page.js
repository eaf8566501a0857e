// The page around a program built for the web: its command line from the URL, its files, its saves
// kept in the browser's storage, a canvas that follows the page, and a visible state and error list
// for the player and for tests.
//   index.html?arg=--replay&arg=session.psr   runs the program as `NAME --replay session.psr`
//   index.html?canvas=1088x612                 a canvas of that size instead of the page's
// body[data-state] is "loading", "running" once the first frame is on the screen, and "ended" when
// the program has ended (body[data-status] then holds its exit status); body[data-first-frame-ms]
// is when the first frame was on the screen, in milliseconds since the page began to load.
function pipspirePage(name) {
  "use strict";
  const body = document.body;
  const canvas = document.getElementById("canvas");
  const status = document.getElementById("status");
  const errors = document.getElementById("errors");
  const query = new URLSearchParams(window.location.search);
  // The per-user folder lives under HOME, kept in IndexedDB across reloads.
  const home = "/home/web_user";

  function showError(text) {
    errors.textContent += text + "\n";
  }
  const consoleError = console.error.bind(console);
  console.error = (...parts) => {
    showError(parts.join(" "));
    consoleError(...parts);
  };
  window.addEventListener("error", (event) => showError(String(event.message || event.error)));
  window.addEventListener("unhandledrejection", (event) => showError("Unhandled: " + event.reason));

  // A fixed size for tests and recordings; otherwise the canvas takes the page's size, which the
  // engine reads each frame as its window size.
  const fixed = /^(\d+)x(\d+)$/.exec(query.get("canvas") || "");
  function fitCanvas() {
    if (fixed) {
      canvas.style.width = fixed[1] + "px";
      canvas.style.height = fixed[2] + "px";
      canvas.width = Number(fixed[1]);
      canvas.height = Number(fixed[2]);
      return;
    }
    canvas.width = Math.max(1, canvas.clientWidth);
    canvas.height = Math.max(1, canvas.clientHeight);
  }
  fitCanvas();
  window.addEventListener("resize", fitCanvas);

  // The engine draws a frame once and may present it again while it waits for input, as a desktop
  // window keeps its picture; WebGL would clear it after each presentation otherwise.
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    if (type === "webgl" || type === "experimental-webgl" || type === "webgl2") {
      attributes = Object.assign({}, attributes, { preserveDrawingBuffer: true });
    }
    return getContext.call(this, type, attributes);
  };

  const args = query.getAll("arg");
  let keeping = false;
  // Files named on the command line that the program does not carry (a recording dropped next to
  // index.html, or an option's file: --music=tune.ogg) are fetched from the server folder before
  // main runs.
  function isFetchedArgument(arg) {
    return !arg.startsWith("-") && /\.[A-Za-z0-9]+$/.test(arg) && !arg.includes("..") &&
           !arg.startsWith("/") && !/^(data|shaders)\//.test(arg) && arg !== "default_font.png";
  }
  function namedFile(arg) {
    const value = arg.startsWith("--") && arg.includes("=") ? arg.slice(arg.indexOf("=") + 1) : arg;
    return isFetchedArgument(value) ? value : null;
  }

  // Emscripten's GLUT shrinks the canvas to one pixel as the program ends, which would wipe its
  // last picture: a replay's last frame or a game's final screen stays on the page instead. This
  // runs before GLUT's own exit handler, as it is first in the list.
  function keepLastPicture() {
    for (const side of ["width", "height"]) {
      const kept = canvas[side];
      Object.defineProperty(canvas, side, { configurable: true, get: () => kept, set: () => {} });
    }
  }

  window.Module = {
    canvas: canvas,
    arguments: args,
    thisProgram: name,
    // The engine's own errors are the player's to see too, not only the console's.
    print: (text) => {
      if (text.startsWith("ERROR:")) showError(text);
      console.log(text);
    },
    printErr: (text) => console.warn(text),
    setStatus: (text) => { if (text) status.textContent = text; },
    onAbort: (what) => showError("Aborted: " + what),
    preRun: [() => {
      // Emscripten's runtime names are globals of its script.
      const FS = Module.FS || window.FS;
      window.__ATEXIT__.unshift(keepLastPicture);
      FS.mkdirTree(home);
      FS.mount(Module.IDBFS || window.IDBFS, {}, home);
      Module.addRunDependency("pipspire-storage");
      FS.syncfs(true, (error) => {
        if (error) showError("Could not read the saved files: " + error);
        Module.removeRunDependency("pipspire-storage");
        // What the program writes there is copied to IndexedDB within a second (only files that
        // changed), and when the page is left.
        setInterval(Module.pipspireKeep, 1000);
        window.addEventListener("pagehide", Module.pipspireKeep);
      });
      for (const arg of new Set(args.map(namedFile).filter((file) => file !== null))) {
        const dependency = "pipspire-file " + arg;
        Module.addRunDependency(dependency);
        fetch(arg).then((response) => {
          if (!response.ok) throw new Error(arg + ": " + response.status + " " + response.statusText);
          return response.arrayBuffer();
        }).then((bytes) => {
          const folder = arg.includes("/") ? arg.slice(0, arg.lastIndexOf("/")) : "";
          if (folder) FS.mkdirTree(folder);
          FS.writeFile(arg, new Uint8Array(bytes));
        }).catch((error) => showError("Could not fetch " + error.message))
          .finally(() => Module.removeRunDependency(dependency));
      }
    }],
    onExit: (code) => {
      body.dataset.status = String(code);
      body.dataset.state = "ended";
      // A game that ended well leaves its last picture alone; one that failed says so.
      status.textContent = code === 0 ? "" : "The program ended with status " + code + ".";
    },
    // Called by the engine once its first frame is on the screen.
    pipspireFirstFrame: () => {
      if (body.dataset.state !== "loading") return;
      // Milliseconds from the start of the page's load, for the load-time figure.
      body.dataset.firstFrameMs = String(Math.round(performance.now()));
      body.dataset.state = "running";
    },
    // Copies the per-user folder's changes to IndexedDB; one copy at a time.
    pipspireKeep: () => {
      if (keeping) return;
      keeping = true;
      (Module.FS || window.FS).syncfs(false, (error) => {
        keeping = false;
        if (error) showError("Could not keep the saved files: " + error);
      });
    },
    // A file the program wrote (a replay's screenshots), as bytes, or null if there is none.
    pipspireFiles: (path) => {
      try {
        return (Module.FS || window.FS).readFile(path);
      } catch (error) {
        return null;
      }
    },
    // The names in a folder of the program's file system, or null if there is no such folder.
    pipspireList: (path) => {
      try {
        return (Module.FS || window.FS).readdir(path).filter((entry) => entry !== "." && entry !== "..");
      } catch (error) {
        return null;
      }
    },
  };
  canvas.addEventListener("mousedown", () => canvas.focus());
}
