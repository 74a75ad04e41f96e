// Work that arrives faster than the page can draw: events are taken at once,
// but handed on at most once per animation frame. A burst of progress reports
// (an install of many thousand files sends two for each) thus costs the page
// one render per frame, not one per report.
const nextFrame = (run) =>
  typeof requestAnimationFrame === "function" ? requestAnimationFrame(run) : setTimeout(run, 16);
const cancelFrame = (handle) =>
  typeof cancelAnimationFrame === "function" ? cancelAnimationFrame(handle) : clearTimeout(handle);

// Keeps only the latest value of a frame and hands it to `deliver`.
export function latestPerFrame(deliver) {
  let pending = null;
  let frame = null;
  const flush = () => {
    frame = null;
    const { value } = pending;
    pending = null;
    deliver(value);
  };
  return {
    push(value) {
      pending = { value };
      if (frame === null) frame = nextFrame(flush);
    },
    stop() {
      if (frame !== null) cancelFrame(frame);
      frame = null;
      pending = null;
    },
  };
}

// Gathers the values of a frame, the last `limit` of them, and hands them to
// `deliver` as one list.
export function batchPerFrame(deliver, limit) {
  let pending = [];
  let frame = null;
  const flush = () => {
    frame = null;
    const values = pending;
    pending = [];
    deliver(values);
  };
  return {
    push(value) {
      pending.push(value);
      if (pending.length > limit) pending.splice(0, pending.length - limit);
      if (frame === null) frame = nextFrame(flush);
    },
    stop() {
      if (frame !== null) cancelFrame(frame);
      frame = null;
      pending = [];
    },
  };
}
