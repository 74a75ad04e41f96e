import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createStore } from "../src/store/createStore.js";
import {
  createLauncherStore,
  errorText,
  INITIAL_FIELDS,
  isTotpError,
  playPercent,
  progressDebugLine,
  stampDebugLine,
} from "../src/store/launcherStore.js";
import {
  answerBoot,
  ASSEMBLIES,
  BOOT_CALLS,
  BOOT_START_CALLS,
  consoleSpies,
  createFakeApi,
  flush,
  NEWS,
  PROFILE,
  SESSION,
  SETTINGS,
} from "./fakeApi.js";

const STAMP = "14:03:07";
let fake;
let store;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 4, 17, 14, 3, 7));
  consoleSpies();
  fake = createFakeApi();
  store = createLauncherStore(fake.api);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const state = () => store.getState();
const lines = () => state().debugLines.map((line) => line.slice(STAMP.length + 1));
const advance = async (ms) => {
  await vi.advanceTimersByTimeAsync(ms);
  await flush();
};

// A store that has started with a restored session and the given settings.
async function booted(settings = SETTINGS, session = SESSION) {
  state().bootstrap();
  await answerBoot(fake, { settings, session });
  fake.clear();
  return state();
}

// Runs an action to its end and returns how it settled.
function outcome(promise) {
  return promise.then(
    (value) => ({ resolved: value }),
    (reason) => ({ rejected: reason }),
  );
}

describe("the store itself", () => {
  it("starts with the nineteen fields in order and their initial values", () => {
    const fields = Object.keys(state()).filter((key) => typeof state()[key] !== "function");
    expect(fields).toStrictEqual([
      "session",
      "profile",
      "lastCredentials",
      "news",
      "assemblies",
      "selectedProfile",
      "settings",
      "progress",
      "debugLines",
      "isBooting",
      "isAuthLoading",
      "isLaunching",
      "launchPhase",
      "isUpdating",
      "catalogLoading",
      "catalogError",
      "gameRunning",
      "error",
      "notice",
    ]);
    for (const field of fields) expect(state()[field]).toStrictEqual(INITIAL_FIELDS[field]);
    expect(store.getInitialState()).toBe(state());
  });

  it("merges partial states into a new object and tells every subscriber", () => {
    const plain = createStore(() => ({ a: 1, b: 2 }));
    const first = plain.getState();
    const heard = [];
    const stop = plain.subscribe((next, previous) => heard.push([next, previous]));
    plain.setState({ b: 3 });
    plain.setState((current) => ({ a: current.a + 10 }));
    expect(plain.getState()).toStrictEqual({ a: 11, b: 3 });
    expect(first).toStrictEqual({ a: 1, b: 2 });
    expect(heard).toHaveLength(2);
    expect(heard[0]).toStrictEqual([{ a: 1, b: 3 }, first]);
    expect(plain.getInitialState()).toBe(first);

    const current = plain.getState();
    plain.setState(current);
    plain.setState(() => current);
    expect(plain.getState()).toBe(current);
    expect(heard).toHaveLength(2);

    stop();
    plain.setState({ a: 0 });
    expect(heard).toHaveLength(2);
  });

  it("keeps the actions' identities across changes", () => {
    const { login, bootstrap } = state();
    state().selectProfile(ASSEMBLIES[1]);
    expect(state().login).toBe(login);
    expect(state().bootstrap).toBe(bootstrap);
    expect(state().selectedProfile).toBe(ASSEMBLIES[1]);
  });
});

describe("the rules that actions and screens share", () => {
  it.each([
    ["an error with a message", new Error("broken"), "broken"],
    ["an error without a message", new Error(""), "fallback"],
    ["a text", "install failed", "install failed"],
    ["a text with blanks around it", "  spaced  ", "  spaced  "],
    ["a blank text", "   ", "fallback"],
    ["an object with a message", { message: "from message" }, "from message"],
    ["an object with a blank message and an error", { message: " ", error: "from error" }, "from error"],
    ["an object with neither", { code: 5 }, "fallback"],
    ["null", null, "fallback"],
    ["a number", 42, "fallback"],
  ])("errorText of %s", (_, reason, expected) => {
    expect(errorText(reason, "fallback")).toBe(expected);
  });

  it.each([
    ["TOTP_REQUIRED", true],
    ["Totp code needed", true],
    ["Enable 2FA first", true],
    ["two-factor check", true],
    ["Use your AUTHENTICATOR", true],
    ["login failed", true],
    ["Invalid password", false],
    ["Неверный код", false],
  ])("isTotpError(%j) is %s", (text, expected) => {
    expect(isTotpError(text)).toBe(expected);
  });

  it("stamps a debug line with the local time of day on a 24-hour clock", () => {
    expect(stampDebugLine("[app] x")).toBe("14:03:07 [app] x");
    vi.setSystemTime(new Date(2026, 4, 17, 0, 5, 9));
    expect(stampDebugLine("midnight")).toBe("00:05:09 midnight");
  });

  it.each([
    [{ stage: "install", percent: 40, detail: "Обработано 4/10", speed: "2.0 MB/s" }, "[progress] install 40% Обработано 4/10 2.0 MB/s"],
    [{ stage: "install", percent: 40, detail: "files", speed: null }, "[progress] install 40% files"],
    [{ stage: "launch", percent: 22, detail: null, speed: null }, "[progress] launch 22%"],
    [{ stage: "auth", percent: 0 }, "[progress] auth 0%"],
  ])("writes the progress debug line of %j", (progress, line) => {
    expect(progressDebugLine(progress)).toBe(line);
    state().handleLauncherProgress(progress);
    expect(lines()).toStrictEqual([line]);
  });

  it.each([
    // The installation (and what comes before its answer) fills the first 75 %.
    ["install", { stage: "auth", percent: 0 }, 0],
    ["install", { stage: "install", percent: 3 }, 2],
    ["install", { stage: "install", percent: 94 }, 70],
    ["install", { stage: "ready", percent: 100 }, 75],
    // A late report of the installation stays in its part.
    ["launch", { stage: "install", percent: 97 }, 72],
    ["launch", { stage: "ready", percent: 100 }, 75],
    // The launch's reports fill the rest.
    ["launch", { stage: "auth", percent: 6 }, 76],
    ["launch", { stage: "launch", percent: 34 }, 83],
    ["launch", { stage: "launch", percent: 92 }, 98],
    ["launch", { stage: "launch", percent: 100 }, 100],
    ["launch", { stage: "update", percent: 250 }, 100],
    ["launch", { stage: "launch" }, 75],
  ])("places a report of the %s part at its place on the play's bar: %j", (phase, record, expected) => {
    expect(playPercent(phase, record)).toBe(expected);
  });

  it("keeps the newest 80 debug lines: the 81st drops the first", () => {
    for (let i = 1; i <= 81; i += 1) state().appendDebugLine(`line ${i}`);
    expect(state().debugLines).toHaveLength(80);
    expect(lines()[0]).toBe("line 2");
    expect(state().debugLines[79]).toBe(`${STAMP} line 81`);
  });

  it("clears the progress", () => {
    store.setState({ progress: { stage: "install", percent: 3, detail: null, speed: null } });
    state().clearProgress();
    expect(state().progress).toBeNull();
  });
});

describe("bootstrap", () => {
  it("reads and clears the native progress, asks for the four together and is done once the session and settings are in", async () => {
    const run = state().bootstrap();
    expect(state()).toMatchObject({ isBooting: true, catalogLoading: true, catalogError: null });
    expect(fake.names()).toStrictEqual(BOOT_START_CALLS);
    fake.resolve("getLauncherProgress", { stage: "update", percent: 100, detail: "Устанавливаем обновление лаунчера", speed: null });
    fake.reject("clearLauncherProgress", "launcher progress state is poisoned");
    await flush();
    expect(fake.names().slice(2)).toStrictEqual(BOOT_CALLS);
    fake.resolve("restoreSession", { profile: PROFILE, session: SESSION });
    fake.resolve("getSettings", SETTINGS);
    await expect(run).resolves.toBeUndefined();
    expect(state()).toMatchObject({
      session: SESSION,
      profile: PROFILE,
      lastCredentials: null,
      settings: SETTINGS,
      news: [],
      assemblies: [],
      selectedProfile: null,
      isBooting: false,
      catalogLoading: true,
      error: null,
      notice: null,
    });
    expect(lines()).toStrictEqual(["[app] launcher bootstrapped"]);

    const changes = [];
    store.subscribe((next) => changes.push(next));
    fake.resolve("getNews", NEWS);
    fake.resolve("getAssemblies", ASSEMBLIES);
    await flush();
    expect(changes.length).toBe(2);
    expect(state()).toMatchObject({
      news: NEWS,
      assemblies: ASSEMBLIES,
      selectedProfile: ASSEMBLIES[0],
      catalogLoading: false,
      catalogError: null,
    });
    expect(lines()).toStrictEqual(["[app] launcher bootstrapped", "[app] news and assemblies loaded"]);
  });

  it("is done however long the web API takes, and takes its answers when they come first", async () => {
    const run = outcome(state().bootstrap());
    fake.resolve("getLauncherProgress", null);
    fake.resolve("clearLauncherProgress");
    await flush();
    fake.resolve("getNews", NEWS);
    fake.resolve("getAssemblies", ASSEMBLIES);
    await flush();
    expect(state()).toMatchObject({ isBooting: true, assemblies: ASSEMBLIES, catalogLoading: false });
    fake.resolve("restoreSession", { profile: null, session: null });
    fake.resolve("getSettings", SETTINGS);
    expect(await run).toStrictEqual({ resolved: undefined });
    expect(state()).toMatchObject({ isBooting: false, session: null, assemblies: ASSEMBLIES, selectedProfile: ASSEMBLIES[0] });
  });

  it("selects nothing when there are no assemblies", async () => {
    state().bootstrap();
    fake.resolve("getLauncherProgress", null);
    fake.resolve("clearLauncherProgress");
    await flush();
    fake.resolve("restoreSession", { profile: null, session: null });
    fake.resolve("getSettings", SETTINGS);
    fake.resolve("getNews", []);
    fake.resolve("getAssemblies", []);
    await flush();
    expect(state().selectedProfile).toBeNull();
    expect(state().session).toBeNull();
  });

  it.each([
    ["the settings fail", "getSettings", "failed to read settings.json", { session: SESSION, settings: null }],
    ["the session cannot be restored", "restoreSession", "failed to read session.json", { session: null, profile: null, settings: SETTINGS }],
    ["an error object rejects", "restoreSession", new Error("bridge gone"), { session: null, settings: SETTINGS }],
  ])("keeps what loaded when %s, with the reason as an error notice", async (_, failing, reason, kept) => {
    const run = state().bootstrap();
    fake.resolve("getLauncherProgress", null);
    fake.resolve("clearLauncherProgress");
    await flush();
    const answers = { restoreSession: { profile: PROFILE, session: SESSION }, getSettings: SETTINGS, getNews: NEWS, getAssemblies: ASSEMBLIES };
    for (const [name, value] of Object.entries(answers)) {
      if (name === failing) fake.reject(name, reason);
      else fake.resolve(name, value);
    }
    await expect(run).resolves.toBeUndefined();
    await flush();
    const text = reason instanceof Error ? reason.message : reason;
    expect(state()).toMatchObject({ isBooting: false, error: text, news: NEWS, assemblies: ASSEMBLIES, ...kept });
    expect(state().notice).toStrictEqual({ type: "error", message: text });
    expect(lines()).toStrictEqual([`[app] launcher bootstrapped with an error ${text}`, "[app] news and assemblies loaded"]);
    await advance(3200);
    expect(state().notice).toBeNull();
  });

  it("shows the fallback text for a rejection without one", async () => {
    state().bootstrap();
    fake.resolve("getLauncherProgress", null);
    fake.resolve("clearLauncherProgress");
    await flush();
    fake.reject("getSettings", "");
    fake.resolve("restoreSession", {});
    await flush();
    expect(state().notice).toStrictEqual({ type: "error", message: "Failed to boot launcher" });
  });

  const FAILED = "request failed for http://127.0.0.1:1/api/v1/news: Could not connect to server";
  it.each([
    ["the news fail", "getNews", FAILED, FAILED, { news: [], assemblies: ASSEMBLIES, selectedProfile: ASSEMBLIES[0] }],
    ["the assemblies fail", "getAssemblies", FAILED, FAILED, { news: NEWS, assemblies: [], selectedProfile: null }],
    ["a rejection without a text", "getAssemblies", "", "Failed to load news and assemblies", { news: NEWS, assemblies: [] }],
  ])("keeps the session and says why when %s, without a notice", async (_, failing, reason, text, kept) => {
    await boot({ [failing]: reason });
    expect(state()).toMatchObject({ session: SESSION, settings: SETTINGS, isBooting: false, error: null, notice: null });
    expect(state()).toMatchObject({ catalogLoading: false, catalogError: text, ...kept });
    expect(lines()).toStrictEqual(["[app] launcher bootstrapped", `[app] news and assemblies not loaded ${text}`]);
  });

  // A start-up whose news and assemblies are answered as given (a text
  // rejects that call), after a restored session.
  async function boot(answers = {}) {
    state().bootstrap();
    fake.resolve("getLauncherProgress", null);
    fake.resolve("clearLauncherProgress");
    await flush();
    fake.resolve("restoreSession", { profile: PROFILE, session: SESSION });
    fake.resolve("getSettings", SETTINGS);
    answerCatalog(answers);
    await flush();
  }

  function answerCatalog({ getNews = NEWS, getAssemblies = ASSEMBLIES } = {}) {
    for (const [name, value] of [["getNews", getNews], ["getAssemblies", getAssemblies]]) {
      if (typeof value === "string") fake.reject(name, value);
      else fake.resolve(name, value);
    }
  }

  it("asks again every 30 s while the service cannot be reached, and fills home in once it answers", async () => {
    await boot({ getAssemblies: FAILED });
    fake.clear();
    await advance(29999);
    expect(fake.names()).toStrictEqual([]);
    await advance(1);
    expect(fake.names()).toStrictEqual(["getNews", "getAssemblies"]);
    expect(state()).toMatchObject({ catalogLoading: true, catalogError: FAILED });
    answerCatalog({ getAssemblies: "request failed: Connection refused" });
    await flush();
    expect(state()).toMatchObject({ catalogLoading: false, catalogError: "request failed: Connection refused" });
    fake.clear();
    await advance(30000);
    answerCatalog();
    await flush();
    expect(state()).toMatchObject({ catalogError: null, assemblies: ASSEMBLIES, selectedProfile: ASSEMBLIES[0], news: NEWS });
    fake.clear();
    await advance(120000);
    expect(fake.names()).toStrictEqual([]);
  });

  it.each([
    ["a sign-out starts over", async () => {
      const run = state().logout();
      fake.resolve("logout");
      await flush();
      fake.resolve("clearLauncherProgress");
      await flush();
      fake.resolve("getLauncherProgress", null);
      fake.resolve("clearLauncherProgress");
      await flush();
      fake.resolve("restoreSession", { profile: null, session: null });
      fake.resolve("getSettings", SETTINGS);
      await run;
    }],
    ["the session is gone", async () => store.setState({ session: null })],
  ])("stops asking again when %s", async (_, change) => {
    await boot({ getAssemblies: FAILED });
    await change();
    const asked = fake.callsOf("getAssemblies").length;
    await advance(90000);
    expect(fake.callsOf("getAssemblies")).toHaveLength(asked);
  });

  it("drops the answers of an earlier start-up", async () => {
    state().bootstrap();
    fake.resolve("getLauncherProgress", null);
    fake.resolve("clearLauncherProgress");
    await flush();
    const first = { news: fake.pending("getNews"), assemblies: fake.pending("getAssemblies") };
    fake.resolve("restoreSession", { profile: PROFILE, session: SESSION });
    fake.resolve("getSettings", SETTINGS);
    await flush();
    state().bootstrap();
    fake.resolve("getLauncherProgress", null);
    fake.resolve("clearLauncherProgress");
    await flush();
    first.news.resolve([{ id: 9, title: "old" }]);
    first.assemblies.reject("request failed: old");
    await flush();
    expect(state()).toMatchObject({ news: [], catalogLoading: true, catalogError: null });
    fake.resolve("getNews", NEWS);
    fake.resolve("getAssemblies", ASSEMBLIES);
    await flush();
    expect(state()).toMatchObject({ news: NEWS, assemblies: ASSEMBLIES, catalogError: null });
  });
});

describe("a launcher put back in place of an update that could not start", () => {
  const REPORT = Object.freeze({
    stage: "update-restored",
    percent: 100,
    detail: "the update could not start; the previous version was restored",
    speed: null,
  });

  it.each([
    ["ru", "Обновление не запустилось; восстановлена предыдущая версия"],
    ["uk", "Оновлення не запустилося; відновлено попередню версію"],
    ["en", "The update could not start; the previous version was restored"],
  ])("says so at the start in the stored language (%s), with its debug line", async (language, text) => {
    const run = state().bootstrap();
    fake.resolve("getLauncherProgress", REPORT);
    fake.resolve("clearLauncherProgress");
    await flush();
    fake.resolve("restoreSession", { profile: PROFILE, session: SESSION });
    fake.resolve("getSettings", { ...SETTINGS, language });
    fake.resolve("getNews", NEWS);
    fake.resolve("getAssemblies", ASSEMBLIES);
    await expect(run).resolves.toBeUndefined();
    expect(state()).toMatchObject({ isBooting: false, error: null, notice: { type: "error", message: text } });
    expect(lines()).toStrictEqual([`[app] ${text}`, "[app] launcher bootstrapped", "[app] news and assemblies loaded"]);
    await advance(3200);
    expect(state().notice).toBeNull();
  });

  it("goes before a load's failure, which stays the error", async () => {
    const run = state().bootstrap();
    fake.resolve("getLauncherProgress", REPORT);
    fake.resolve("clearLauncherProgress");
    await flush();
    fake.resolve("restoreSession", { profile: PROFILE, session: SESSION });
    fake.reject("getSettings", "failed to read settings.json");
    fake.resolve("getNews", NEWS);
    fake.resolve("getAssemblies", ASSEMBLIES);
    await run;
    const text = "Обновление не запустилось; восстановлена предыдущая версия";
    expect(state()).toMatchObject({ error: "failed to read settings.json", notice: { type: "error", message: text } });
    expect(lines()).toStrictEqual([
      `[app] ${text}`,
      "[app] launcher bootstrapped with an error failed to read settings.json",
      "[app] news and assemblies loaded",
    ]);
  });

  it.each([
    ["another stage's report", (f) => f.resolve("getLauncherProgress", { ...REPORT, stage: "update" })],
    ["no report", (f) => f.resolve("getLauncherProgress", null)],
    ["a refused read", (f) => f.reject("getLauncherProgress", "launcher progress state is poisoned")],
  ])("is not told after %s", async (_, answer) => {
    const run = state().bootstrap();
    answer(fake);
    await answerBoot(fake);
    await run;
    expect(state().notice).toBeNull();
    expect(lines()).toStrictEqual(["[app] launcher bootstrapped", "[app] news and assemblies loaded"]);
  });
});

describe("login", () => {
  const payload = { login: "steve", password: "s3cret-pass", remember: true };

  it("signs in, loads settings, news and assemblies, and shows a notice for 2500 ms", async () => {
    const run = state().login(payload);
    expect(state()).toMatchObject({ isAuthLoading: true, error: null, notice: null });
    expect(fake.pending("login").args).toStrictEqual([payload]);
    fake.resolve("login", { session: SESSION, profile: PROFILE });
    await flush();
    expect(fake.names()).toStrictEqual(["login", "getSettings", "getNews", "getAssemblies"]);
    fake.resolve("getSettings", SETTINGS);
    fake.resolve("getNews", NEWS);
    fake.resolve("getAssemblies", ASSEMBLIES);
    await expect(run).resolves.toBeUndefined();
    expect(state()).toMatchObject({
      session: SESSION,
      profile: PROFILE,
      lastCredentials: { login: "steve", password: "s3cret-pass" },
      settings: SETTINGS,
      selectedProfile: ASSEMBLIES[0],
      isBooting: false,
      isAuthLoading: false,
      notice: { type: "success", message: "Авторизация успешна" },
    });
    expect(lines()).toStrictEqual(["[auth] login ok steve"]);
    await advance(2499);
    expect(state().notice).not.toBeNull();
    await advance(1);
    expect(state().notice).toBeNull();
  });

  it.each(["TOTP_REQUIRED", "login failed"])("records %s without a notice and rejects", async (text) => {
    const run = outcome(state().login(payload));
    fake.reject("login", text);
    expect(await run).toStrictEqual({ rejected: new Error(text) });
    expect(state()).toMatchObject({ isAuthLoading: false, error: text, notice: null, session: null });
    expect(lines()).toStrictEqual([`[auth] login error ${text}`]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("stores nothing when a load after the sign-in fails, and shows the command's text for 3200 ms", async () => {
    const run = outcome(state().login(payload));
    fake.resolve("login", { session: SESSION, profile: PROFILE });
    await flush();
    fake.resolve("getSettings", SETTINGS);
    fake.resolve("getNews", NEWS);
    fake.reject("getAssemblies", "invalid assemblies payload");
    expect(await run).toStrictEqual({ rejected: new Error("invalid assemblies payload") });
    expect(state()).toMatchObject({
      session: null,
      profile: null,
      lastCredentials: null,
      settings: null,
      error: "invalid assemblies payload",
      notice: { type: "error", message: "invalid assemblies payload" },
    });
    await advance(3199);
    expect(state().notice).not.toBeNull();
    await advance(1);
    expect(state().notice).toBeNull();
  });

  it("falls back to the sign-in error text in the stored language", async () => {
    await booted({ ...SETTINGS, language: "uk" }, null);
    const run = outcome(state().login(payload));
    fake.reject("login", "");
    expect(await run).toStrictEqual({ rejected: new Error("Помилка входу") });
    expect(state().notice).toStrictEqual({ type: "error", message: "Помилка входу" });
  });
});

describe("register", () => {
  const payload = { login: "alex", email: "alex@example.org", password: "pw-123456", confirmPassword: "pw-123456" };

  it("shows a success notice and signs nobody in", async () => {
    const run = state().register(payload);
    expect(state().isAuthLoading).toBe(true);
    expect(fake.pending("register").args).toStrictEqual([payload]);
    fake.resolve("register");
    await expect(run).resolves.toBeUndefined();
    expect(state()).toMatchObject({
      isAuthLoading: false,
      session: null,
      notice: { type: "success", message: "Регистрация прошла успешно" },
    });
    expect(lines()).toStrictEqual(["[auth] register ok alex"]);
    await advance(2500);
    expect(state().notice).toBeNull();
  });

  it("resolves after a refusal, with the refusal's text as notice and error", async () => {
    const run = state().register(payload);
    fake.reject("register", "This nickname is taken");
    await expect(run).resolves.toBeUndefined();
    expect(state()).toMatchObject({
      isAuthLoading: false,
      error: "This nickname is taken",
      notice: { type: "error", message: "This nickname is taken" },
    });
    expect(lines()).toStrictEqual(["[auth] register error This nickname is taken"]);
    await advance(3200);
    expect(state().notice).toBeNull();
  });
});

describe("logout", () => {
  it("signs out, clears the progress and starts over", async () => {
    await booted();
    const run = state().logout();
    fake.resolve("logout");
    await flush();
    fake.reject("clearLauncherProgress", "poisoned");
    await flush();
    expect(state()).toMatchObject({ session: null, profile: null, lastCredentials: null, isBooting: true });
    expect(lines().at(-1)).toBe("[auth] logout");
    expect(state().settings).toBe(SETTINGS);
    await answerBoot(fake, { session: null, profile: null });
    await expect(run).resolves.toBeUndefined();
    expect(fake.names()).toStrictEqual(["logout", "clearLauncherProgress", ...BOOT_START_CALLS, ...BOOT_CALLS]);
    expect(state().isBooting).toBe(false);
  });

  it("rejects with the command's text and changes nothing when the command fails", async () => {
    await booted();
    const before = state();
    const run = outcome(state().logout());
    fake.reject("logout", "failed to create config dir");
    expect(await run).toStrictEqual({ rejected: "failed to create config dir" });
    expect(state()).toBe(before);
  });

  it("waits for a launch to end: while one runs it calls nothing and keeps the session", async () => {
    await booted();
    state().launchSelectedProfile().catch(() => {});
    fake.resolve("clearLauncherProgress");
    await flush();
    fake.clear();
    const run = outcome(state().logout());
    expect(await run).toStrictEqual({ rejected: new Error("Sign-out waits for the launch to end") });
    expect(fake.names()).toStrictEqual([]);
    expect(state()).toMatchObject({ session: SESSION, isLaunching: true });
    expect(lines().at(-1)).toBe("[auth] logout refused while a launch runs");
  });
});

describe("the update's progress", () => {
  const DOWNLOADING = { stage: "update", percent: 40, detail: "Скачиваем обновление лаунчера", speed: null };
  const INSTALLING = { stage: "update", percent: 100, detail: "Устанавливаем обновление лаунчера", speed: null };

  it("shows the update's reports only while its install runs", async () => {
    await booted();
    state().handleLauncherProgress(DOWNLOADING);
    expect(state().progress).toBeNull();
    state().beginUpdate();
    state().handleLauncherProgress(DOWNLOADING);
    expect(state().progress).toBe(DOWNLOADING);
    state().handleLauncherProgress({ stage: "install", percent: 40 });
    expect(state().progress).toBe(DOWNLOADING);
  });

  it.each([
    ["the page has the last report", INSTALLING, null],
    ["the last report is still on its way", DOWNLOADING, INSTALLING],
    ["the host has none", INSTALLING, undefined],
  ])("ends a failed install's card where it stopped (%s), then clears it; late reports stay out", async (_, shown, latest) => {
    await booted();
    state().beginUpdate();
    state().handleLauncherProgress(shown);
    const ended = state().endUpdate(true);
    if (latest === undefined) fake.reject("getLauncherProgress", "launcher progress state is poisoned");
    else fake.resolve("getLauncherProgress", latest ?? shown);
    await ended;
    expect(state()).toMatchObject({ isUpdating: false, progress: { ...INSTALLING, failed: true } });
    state().handleLauncherProgress(INSTALLING);
    expect(state().progress).toStrictEqual({ ...INSTALLING, failed: true });
    await advance(3199);
    expect(state().progress).not.toBeNull();
    await advance(1);
    expect(state().progress).toBeNull();
  });

  it("leaves a launch's card alone when an update ends", async () => {
    await booted();
    state().launchSelectedProfile().catch(() => {});
    const ended = state().endUpdate(true);
    fake.resolve("getLauncherProgress", { stage: "auth", percent: 0, detail: null, speed: null });
    await ended;
    expect(state().progress).toMatchObject({ stage: "auth", percent: 0 });
    expect(state().progress.failed).toBeUndefined();
  });
});

describe("links", () => {
  it("hands the address to the host and shows nothing when it is opened", async () => {
    await booted();
    state().openLink("https://t.me/tessary");
    expect(fake.pending("openExternal").args).toStrictEqual(["https://t.me/tessary"]);
    fake.resolve("openExternal");
    await flush();
    expect(state().notice).toBeNull();
  });

  it.each([
    ["en", "The link could not be opened. Copy the address:"],
    ["ru", "Не удалось открыть ссылку. Скопируйте адрес:"],
    ["uk", "Не вдалося відкрити посилання. Скопіюйте адресу:"],
  ])("shows the address of a link that could not be opened, in %s, for 12 s", async (language, message) => {
    await booted({ ...SETTINGS, language });
    state().openLink("https://discord.gg/tessary");
    fake.reject("openExternal", "the link handler xdg-open ended with exit code 3");
    await flush();
    expect(state().notice).toStrictEqual({ type: "error", message, address: "https://discord.gg/tessary" });
    expect(lines().at(-1)).toBe(
      "[link] not opened https://discord.gg/tessary the link handler xdg-open ended with exit code 3",
    );
    await advance(11999);
    expect(state().notice).not.toBeNull();
    await advance(1);
    expect(state().notice).toBeNull();
  });
});

describe("saveSettings", () => {
  const record = { ...SETTINGS, language: "uk", gameDirectory: "/games" };

  it("stores the saved record itself", async () => {
    await booted();
    const run = state().saveSettings(record);
    expect(fake.pending("saveSettings").args).toStrictEqual([record]);
    fake.resolve("saveSettings");
    await expect(run).resolves.toBeUndefined();
    expect(state().settings).toBe(record);
    expect(lines().at(-1)).toBe("[settings] saved lang=uk dir=/games");
  });

  it("keeps the stored record on failure, says so for 3200 ms and rejects with the command's text", async () => {
    await booted();
    const run = outcome(state().saveSettings(record));
    fake.reject("saveSettings", "failed to create config dir");
    expect(await run).toStrictEqual({ rejected: "failed to create config dir" });
    expect(state().settings).toBe(SETTINGS);
    expect(state().notice).toStrictEqual({ type: "error", message: "failed to create config dir" });
    expect(lines().at(-1)).toBe("[settings] error failed to create config dir");
    await advance(3200);
    expect(state().notice).toBeNull();
  });

  it("has an English text of its own for a failure without one", async () => {
    const run = outcome(state().saveSettings(record));
    fake.reject("saveSettings", "");
    expect(await run).toStrictEqual({ rejected: "" });
    expect(state().notice).toStrictEqual({ type: "error", message: "Failed to save settings" });
  });
});

describe("resetAssembly", () => {
  it("resets the assembly's files and shows a notice in the stored language", async () => {
    await booted();
    const run = state().resetAssembly(ASSEMBLIES[0], "/games");
    expect(fake.pending("resetAssemblyFiles").args).toStrictEqual([ASSEMBLIES[0], "/games"]);
    fake.resolve("resetAssemblyFiles");
    await expect(run).resolves.toBeUndefined();
    expect(state().notice).toStrictEqual({ type: "success", message: "Build reset completed" });
    expect(lines().at(-1)).toBe("[reset] ok profile=survival");
    await advance(2500);
    expect(state().notice).toBeNull();
  });

  it.each([
    ["failed to remove /games/game/assembly/survival", "failed to remove /games/game/assembly/survival"],
    [null, "Reset failed"],
  ])("reports a failure (%s) and rejects", async (reason, text) => {
    const run = outcome(state().resetAssembly(ASSEMBLIES[0], "/games"));
    fake.reject("resetAssemblyFiles", reason);
    expect(await run).toStrictEqual({ rejected: new Error(text) });
    expect(state().notice).toStrictEqual({ type: "error", message: text });
    expect(lines().at(-1)).toBe(`[reset] error ${text}`);
    await advance(3200);
    expect(state().notice).toBeNull();
  });
});

describe("launchSelectedProfile", () => {
  const INSTALLED = { stage: "ready", percent: 100, detail: "Скачано 3, переиспользовано 0", speed: null };

  it("goes from its own auth record through the installation to launch 100, and clears the progress at 2600 ms", async () => {
    await booted();
    const run = state().launchSelectedProfile();
    expect(state()).toMatchObject({
      isLaunching: true,
      launchPhase: "install",
      notice: null,
      progress: { stage: "auth", percent: 0, detail: "Preparing Minecraft launch" },
    });
    expect(fake.names()).toStrictEqual(["clearLauncherProgress"]);
    fake.resolve("clearLauncherProgress");
    await flush();
    expect(fake.pending("installAssembly").args).toStrictEqual([ASSEMBLIES[0], SETTINGS.gameDirectory]);
    // What the frame's polling hands over meanwhile, placed on the play's bar.
    const polled = { stage: "install", percent: 64, detail: "Обработано 5/10; осталось 5. ", speed: "3.1 MB/s" };
    state().handleLauncherProgress(polled);
    expect(state().progress).toStrictEqual({ ...polled, percent: 48 });
    fake.resolve("installAssembly", INSTALLED);
    await flush();
    expect(state()).toMatchObject({ launchPhase: "launch", progress: { ...INSTALLED, percent: 75 } });
    expect(fake.pending("launchMinecraft").args).toStrictEqual([
      { profile: ASSEMBLIES[0], session: SESSION, login: "steve", password: "", settings: SETTINGS },
    ]);
    fake.resolve("launchMinecraft");
    await expect(run).resolves.toBeUndefined();
    expect(state()).toMatchObject({
      isLaunching: false,
      launchPhase: null,
      progress: { stage: "launch", percent: 100, detail: "Minecraft is starting" },
      notice: { type: "success", message: "Minecraft launch started" },
    });
    expect(lines()).toStrictEqual([
      "[app] launcher bootstrapped",
      "[app] news and assemblies loaded",
      "[launch] start profile=survival",
      "[progress] install 64% Обработано 5/10; осталось 5.  3.1 MB/s",
      "[launch] install complete 100%",
      "[launch] minecraft process started",
    ]);
    fake.clear();
    await advance(2500);
    expect(state().notice).toBeNull();
    expect(state().progress).not.toBeNull();
    await advance(100);
    expect(state().progress).toBeNull();
    expect(fake.names()).toStrictEqual(["clearLauncherProgress"]);
    fake.reject("clearLauncherProgress", "poisoned");
    await flush();
  });

  const launchRequestCase = async ({ credentials, sessionLogin }) => {
    const session = { ...SESSION, login: sessionLogin };
    if (credentials) {
      state().login({ ...credentials, remember: true });
      fake.resolve("login", { session, profile: PROFILE });
      await flush();
      fake.resolve("getSettings", SETTINGS);
      fake.resolve("getNews", NEWS);
      fake.resolve("getAssemblies", ASSEMBLIES);
      await flush();
    } else {
      await booted(SETTINGS, session);
    }
    state().launchSelectedProfile().catch(() => {});
    fake.resolve("clearLauncherProgress");
    await flush();
    fake.resolve("installAssembly", INSTALLED);
    await flush();
    const [request] = fake.pending("launchMinecraft").args;
    return { login: request.login, password: request.password };
  };

  it.each([
    ["a sign-in during the page's life", { credentials: { login: "Steve", password: "pw-1" }, sessionLogin: "steve" }, { login: "Steve", password: "pw-1" }],
    ["a restored session with a login", { credentials: null, sessionLogin: "steve" }, { login: "steve", password: "" }],
    ["a restored session without a login", { credentials: null, sessionLogin: null }, { login: "", password: "" }],
  ])("sends the credentials of %s", async (_, given, expected) => {
    expect(await launchRequestCase(given)).toStrictEqual(expected);
  });

  it.each([
    ["no assembly is selected", { selectedProfile: null }, "No server selected or session is missing"],
    ["no settings are loaded", { settings: null }, "Сервер не выбран или отсутствует сессия"],
    ["no session exists", { session: null }, "No server selected or session is missing"],
  ])("shows the missing-session notice and calls nothing when %s", async (_, missing, message) => {
    await booted();
    store.setState(missing);
    await expect(state().launchSelectedProfile()).resolves.toBeUndefined();
    expect(fake.calls).toStrictEqual([]);
    expect(state()).toMatchObject({
      isLaunching: false,
      notice: { type: "error", message },
    });
    await advance(3200);
    expect(state().notice).toBeNull();
  });

  it("notes the refused debug window and goes on when the settings ask for the console", async () => {
    await booted({ ...SETTINGS, debugConsoleEnabled: true });
    state().launchSelectedProfile().catch(() => {});
    fake.reject("ensureDebugConsoleWindow", "Command plugin:window|get_all_windows not allowed by ACL");
    await flush();
    expect(lines().at(-1)).toBe("[debug] console open error Command plugin:window|get_all_windows not allowed by ACL");
    expect(fake.names()).toStrictEqual(["ensureDebugConsoleWindow", "clearLauncherProgress"]);
  });

  it.each([
    ["the installation", "install_assembly is not available yet in this build of the launcher", false],
    ["the launch", "gml signin failed", true],
  ])("reports a failure of %s, shows the card as failed where it stopped, then clears it, and rejects", async (_, text, installs) => {
    await booted();
    const run = outcome(state().launchSelectedProfile());
    fake.resolve("clearLauncherProgress");
    await flush();
    if (installs) {
      fake.resolve("installAssembly", INSTALLED);
      await flush();
      fake.reject("launchMinecraft", text);
    } else {
      fake.reject("installAssembly", text);
    }
    await flush();
    expect(state().isLaunching).toBe(true);
    const reached = state().progress;
    fake.resolve("clearLauncherProgress");
    expect(await run).toStrictEqual({ rejected: new Error(text) });
    expect(state()).toMatchObject({
      isLaunching: false,
      launchPhase: null,
      progress: { ...reached, failed: true },
      notice: { type: "error", message: text },
    });
    expect(lines().at(-1)).toBe(`[launch] error ${text}`);
    // A report that comes after the failure (a late event or poll answer) puts no card back.
    state().handleLauncherProgress({ stage: "launch", percent: 92, detail: "Запускаем Minecraft", speed: null });
    expect(state().progress).toStrictEqual({ ...reached, failed: true });
    await advance(3200);
    expect(state()).toMatchObject({ notice: null, progress: null });
  });

  it("moves the bar only forward within a launch, however its reports come", async () => {
    await booted();
    state().launchSelectedProfile().catch(() => {});
    fake.resolve("clearLauncherProgress");
    await flush();
    const shown = [];
    for (const record of [
      { stage: "install", percent: 60 },
      { stage: "install", percent: 32, detail: "Повторная попытка 2/3: mods/a.jar" },
      { stage: "install", percent: 97 },
    ]) {
      state().handleLauncherProgress(record);
      shown.push(state().progress.percent);
    }
    fake.resolve("installAssembly", INSTALLED);
    await flush();
    shown.push(state().progress.percent);
    for (const record of [{ stage: "install", percent: 97 }, { stage: "auth", percent: 6 }, { stage: "launch", percent: 34 }]) {
      state().handleLauncherProgress(record);
      shown.push(state().progress.percent);
    }
    expect(shown).toStrictEqual([45, 45, 72, 75, 75, 76, 83]);
    expect(state().progress.detail).toBeUndefined();
  });

  it("takes no launch report while no launch runs", async () => {
    await booted();
    state().handleLauncherProgress({ stage: "install", percent: 40, detail: "files", speed: null });
    expect(state().progress).toBeNull();
    expect(lines().at(-1)).toBe("[progress] install 40% files");
  });

  it("falls back to its own text for a failure without one", async () => {
    await booted();
    const run = outcome(state().launchSelectedProfile());
    fake.resolve("clearLauncherProgress");
    await flush();
    fake.reject("installAssembly", undefined);
    await flush();
    fake.resolve("clearLauncherProgress");
    expect(await run).toStrictEqual({ rejected: new Error("Failed to launch Minecraft") });
  });
});

describe("notices and the page's secrets", () => {
  it("lets the first notice's timer end a second notice early", async () => {
    state().register({ login: "a", email: "a@b.c", password: "p", confirmPassword: "p" });
    fake.resolve("register");
    await flush();
    await advance(2000);
    state().resetAssembly(ASSEMBLIES[0], "/games").catch(() => {});
    fake.reject("resetAssemblyFiles", "failed to delete optional mods selection");
    await flush();
    expect(state().notice.type).toBe("error");
    await advance(500);
    expect(state().notice).toBeNull();
  });

  it("keeps the password out of every debug line and console line", async () => {
    const spies = { info: vi.mocked(console.info), error: vi.mocked(console.error) };
    const password = "pw-never-shown";
    state().login({ login: "steve", password, remember: true });
    fake.resolve("login", { session: SESSION, profile: PROFILE });
    await flush();
    fake.resolve("getSettings", { ...SETTINGS, debugConsoleEnabled: true });
    fake.resolve("getNews", NEWS);
    fake.resolve("getAssemblies", ASSEMBLIES);
    await flush();
    state().launchSelectedProfile().catch(() => {});
    fake.reject("ensureDebugConsoleWindow", "refused");
    await flush();
    fake.resolve("clearLauncherProgress");
    await flush();
    fake.resolve("installAssembly", { stage: "ready", percent: 100, detail: null, speed: null });
    await flush();
    expect(fake.pending("launchMinecraft").args[0].password).toBe(password);
    fake.reject("launchMinecraft", "gml signin failed");
    await flush();
    fake.resolve("clearLauncherProgress");
    await flush();
    const written = [...state().debugLines, ...[...spies.info.mock.calls, ...spies.error.mock.calls].map((c) => JSON.stringify(c))];
    expect(written.length).toBeGreaterThan(5);
    for (const line of written) expect(line).not.toContain(password);
  });
});
