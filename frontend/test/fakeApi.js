// A stand-in for the command layer: every member records its call and hands
// back a promise that the test settles, one call at a time, in any order.
import { vi } from "vitest";
import { launcherApi } from "../src/api/launcherApi.js";

// Every operation of the command layer, as names.
export const API_MEMBERS = Object.keys(launcherApi).filter((name) => typeof launcherApi[name] === "function");

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

export function createFakeApi({ windowLabel = "main" } = {}) {
  const calls = [];
  const api = {
    DEBUG_CONSOLE_WINDOW_LABEL: "debug-console",
    getCurrentWindowLabel: () => windowLabel,
  };
  for (const name of API_MEMBERS) {
    if (name === "getCurrentWindowLabel") continue;
    api[name] = (...args) => {
      const call = { name, args, settled: false, ...deferred() };
      const settle = (how) => (value) => {
        call.settled = true;
        how(value);
      };
      call.resolve = settle(call.resolve);
      call.reject = settle(call.reject);
      calls.push(call);
      return call.promise;
    };
  }

  // The oldest call of that name that is not settled yet.
  const pending = (name) => {
    const call = calls.find((c) => c.name === name && !c.settled);
    if (call === undefined) throw new Error(`no pending call of ${name}; calls: ${names().join(", ")}`);
    return call;
  };
  const names = () => calls.map((call) => call.name);
  const callsOf = (name) => calls.filter((call) => call.name === name);
  const resolve = (name, value = null) => pending(name).resolve(value);
  const reject = (name, reason) => pending(name).reject(reason);
  return { api, calls, pending, names, callsOf, resolve, reject, clear: () => calls.splice(0) };
}

// Lets every promise chain that can move on do so (fake timers hold the clock).
export async function flush() {
  for (let i = 0; i < 40; i += 1) await Promise.resolve();
}

// The calls that a start-up makes first: the last progress report is read,
// then cleared.
export const BOOT_START_CALLS = ["getLauncherProgress", "clearLauncherProgress"];
// The calls that a successful start-up makes after clearing the progress.
export const BOOT_CALLS = ["restoreSession", "getSettings", "getNews", "getAssemblies"];

export const SETTINGS = Object.freeze({
  language: "en",
  gameDirectory: "/home/steve/.tessary",
  javaPath: "javaw.exe",
  ramMb: 4096,
  autoRam: true,
  theme: "tessary-dark",
  hideLauncherOnGameStart: true,
  closeToTray: false,
  debugConsoleEnabled: false,
});

export const SESSION = Object.freeze({ accessToken: "token-1", refreshToken: null, expiresAtUnix: 9000, login: "steve" });
export const PROFILE = Object.freeze({ uuid: "u-1", nickname: "Steve", email: "steve@example.org" });
export const ASSEMBLIES = Object.freeze([
  Object.freeze({ name: "survival", serverName: "Survival", onlineHost: "127.0.0.1", onlinePort: "25565" }),
  Object.freeze({ name: "creative", serverName: null }),
]);
export const NEWS = Object.freeze([Object.freeze({ id: 1, title: "Season 3", summary: "New worlds", content: null })]);

// Answers the start-up's calls (after its clear_launcher_progress) with the
// given values.
export async function answerBoot(
  fake,
  { session = SESSION, profile = PROFILE, settings = SETTINGS, news = NEWS, assemblies = ASSEMBLIES } = {},
) {
  // No progress report at the start, unless the test answered the read itself.
  if (fake.calls.some((call) => call.name === "getLauncherProgress" && !call.settled)) fake.resolve("getLauncherProgress", null);
  fake.resolve("clearLauncherProgress");
  await flush();
  fake.resolve("restoreSession", { profile, session });
  fake.resolve("getSettings", settings);
  fake.resolve("getNews", news);
  fake.resolve("getAssemblies", assemblies);
  await flush();
}

export const consoleSpies = () => ({
  info: vi.spyOn(console, "info").mockImplementation(() => {}),
  error: vi.spyOn(console, "error").mockImplementation(() => {}),
});
