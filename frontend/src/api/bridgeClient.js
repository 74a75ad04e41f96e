// The page's client of the native bridge. The desktop host injects
// window.__TESSARY_BRIDGE__ = { windowLabel, invoke(cmd, args) } before any
// page script runs; invoke resolves with the command's value or rejects with
// its plain error text. Nothing else on the page touches the bridge.
import operations from "../../../config/framework_operations.json";

// The identifiers of the host's own operations (events, windows, links). The
// same table is the data against which the native access control is tested.
export const FRAMEWORK_OPERATIONS = Object.freeze({ ...operations });

// DOM event on `window` through which the host would deliver the payload of a
// granted event subscription: detail = { eventId, payload }.
export const BRIDGE_EVENT = "tessary:bridge-event";

const MISSING_BRIDGE = Object.freeze({
  windowLabel: "main",
  invoke: () => Promise.reject("the Tessary native bridge is not available"),
});

function pageBridge() {
  return globalThis.__TESSARY_BRIDGE__ ?? MISSING_BRIDGE;
}

// Sends one command with its argument object (an empty one when none is given)
// and hands back the bridge's promise unchanged.
export function invoke(cmd, args = {}) {
  return pageBridge().invoke(cmd, args);
}

// The label of the window this page runs in; no request is made.
export function currentWindowLabel() {
  return pageBridge().windowLabel;
}

// Subscribes to a named event from any source. Resolves, once granted, with a
// function that removes the handler and ends the subscription.
export async function listen(event, handler) {
  const eventId = await invoke(FRAMEWORK_OPERATIONS.listenEvent, { event });
  const deliver = (message) => {
    if (message.detail?.eventId === eventId) handler(message.detail.payload);
  };
  window.addEventListener(BRIDGE_EVENT, deliver);
  return () => {
    window.removeEventListener(BRIDGE_EVENT, deliver);
    return invoke(FRAMEWORK_OPERATIONS.unlistenEvent, { event, eventId });
  };
}

export function emitTo(target, event, payload) {
  return invoke(FRAMEWORK_OPERATIONS.emitEventTo, { target, event, payload });
}

// A handle on the window with the given label.
export function windowHandle(label) {
  return Object.freeze({
    label,
    show: () => invoke(FRAMEWORK_OPERATIONS.showWindow, { label }),
    setFocus: () => invoke(FRAMEWORK_OPERATIONS.setWindowFocus, { label }),
    hide: () => invoke(FRAMEWORK_OPERATIONS.hideWindow, { label }),
    setTitle: (title) => invoke(FRAMEWORK_OPERATIONS.setWindowTitle, { label, value: title }),
  });
}

// Looks a window up by label in the list of all windows; null when none has it.
export async function findWindow(label) {
  const labels = await invoke(FRAMEWORK_OPERATIONS.getAllWindows);
  return labels.includes(label) ? windowHandle(label) : null;
}

// Creates a web view window; resolves with its handle once it exists and
// rejects with the host's failure value otherwise.
export async function createWebviewWindow(options) {
  await invoke(FRAMEWORK_OPERATIONS.createWebviewWindow, { options });
  return windowHandle(options.label);
}

// Asks the host to open a link in the system browser.
export function openUrl(url) {
  return invoke(FRAMEWORK_OPERATIONS.openLink, { path: url });
}
