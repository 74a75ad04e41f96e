// The host makes its hidden windows only once the main window's first screen
// (the sign-in screen or home) has been painted, so that their pages do not
// take the processor from it: it waits for this promise, which the frame
// settles two frames after that screen first showed.
let settle = () => {};

if (typeof window !== "undefined" && window.__TESSARY_FIRST_SCREEN__ === undefined) {
  window.__TESSARY_FIRST_SCREEN__ = new Promise((done) => {
    settle = () => done(true);
  });
}

export function firstScreenPainted() {
  settle();
}
