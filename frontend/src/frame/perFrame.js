// Work that arrives faster than the page can draw: events are taken at once,
// but handed on at most once per animation frame. A burst of progress reports
// (an install of many thousand files sends two for each) thus costs the page
// one render per frame, not one per report.
// WebKit draws no frame for a hidden window (the launcher hides itself while
// the game runs), so a timer hands the work on as well; whichever fires
// first does, and the other is dropped.
const FALLBACK_MS = 250;

function nextFrame(run) {
  let frame = null;
  let timer = null;
  const once = () => {
    if (frame !== null && typeof cancelAnimationFrame === "function") cancelAnimationFrame(frame);
    clearTimeout(timer);
    run();
  };
  if (typeof requestAnimationFrame === "function") frame = requestAnimationFrame(once);
  timer = setTimeout(once, FALLBACK_MS);
  return () => {
    if (frame !== null && typeof cancelAnimationFrame === "function") cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

// Runs `run` once two frames have been drawn from now, so that what the page
// shows now has been painted. Returns a function that cancels it.
export function afterPaint(run) {
  let cancel = nextFrame(() => {
    cancel = nextFrame(run);
  });
  return () => cancel();
}

// Keeps only the latest value of a frame and hands it to `deliver`.
export function latestPerFrame(deliver) {
  let pending = null;
  let cancel = null;
  const flush = () => {
    cancel = null;
    const { value } = pending;
    pending = null;
    deliver(value);
  };
  return {
    push(value) {
      pending = { value };
      if (cancel === null) cancel = nextFrame(flush);
    },
    // Hands on a waiting value now.
    flush() {
      if (cancel === null) return;
      cancel();
      flush();
    },
    stop() {
      if (cancel !== null) cancel();
      cancel = null;
      pending = null;
    },
  };
}

// Gathers the values of a frame, the last `limit` of them, and hands them to
// `deliver` as one list.
export function batchPerFrame(deliver, limit) {
  let pending = [];
  let cancel = null;
  const flush = () => {
    cancel = null;
    const values = pending;
    pending = [];
    deliver(values);
  };
  return {
    push(value) {
      pending.push(value);
      if (pending.length > limit) pending.splice(0, pending.length - limit);
      if (cancel === null) cancel = nextFrame(flush);
    },
    stop() {
      if (cancel !== null) cancel();
      cancel = null;
      pending = [];
    },
  };
}
