import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createStore } from "../src/store/createStore.js";
import {
  createLauncherStore,
  errorText,
  INITIAL_FIELDS,
  isTotpError,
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
  it("starts with the fifteen fields in order and their initial values", () => {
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
    expect(state().progress).toBe(progress);
    expect(lines()).toStrictEqual([line]);
  });

  it("keeps the newest 80 debug lines: the 81st drops the first", () => {
    for (let i = 1; i <= 81; i += 1) state().appendDebugLine(`line ${i}`);
    expect(state().debugLines).toHaveLength(80);
    expect(lines()[0]).toBe("line 2");
    expect(state().debugLines[79]).toBe(`${STAMP} line 81`);
  });

  it("clears the progress", () => {
    state().handleLauncherProgress({ stage: "install", percent: 3, detail: null, speed: null });
    state().clearProgress();
    expect(state().progress).toBeNull();
  });
});

describe("bootstrap", () => {
  it("reads and clears the native progress, then loads the four together and stores them in one step", async () => {
    const changes = [];
    store.subscribe((next) => changes.push(next));
    const run = state().bootstrap();
    expect(state().isBooting).toBe(true);
    expect(fake.names()).toStrictEqual(BOOT_START_CALLS);
    fake.resolve("getLauncherProgress", { stage: "update", percent: 100, detail: "Устанавливаем обновление лаунчера", speed: null });
    fake.reject("clearLauncherProgress", "launcher progress state is poisoned");
    await flush();
    expect(fake.names().slice(2)).toStrictEqual(BOOT_CALLS);
    const before = changes.length;
    fake.resolve("restoreSession", { profile: PROFILE, session: SESSION });
    fake.resolve("getSettings", SETTINGS);
    fake.resolve("getNews", NEWS);
    fake.resolve("getAssemblies", ASSEMBLIES);
    await expect(run).resolves.toBeUndefined();
    expect(changes.length - before).toBe(2);
    expect(state()).toMatchObject({
      session: SESSION,
      profile: PROFILE,
      lastCredentials: null,
      settings: SETTINGS,
      news: NEWS,
      assemblies: ASSEMBLIES,
      selectedProfile: ASSEMBLIES[0],
      isBooting: false,
      error: null,
    });
    expect(lines()).toStrictEqual(["[app] launcher bootstrapped"]);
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

  const FAILED = "request failed for http://127.0.0.1:1/api/v1/news";
  it.each([
    ["the news fail", "getNews", FAILED, { session: SESSION, profile: PROFILE, settings: SETTINGS, news: [], assemblies: ASSEMBLIES }],
    ["the assemblies fail", "getAssemblies", FAILED, { session: SESSION, settings: SETTINGS, news: NEWS, assemblies: [], selectedProfile: null }],
    ["the settings fail", "getSettings", "failed to read settings.json", { session: SESSION, settings: null, news: NEWS }],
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
    const text = reason instanceof Error ? reason.message : reason;
    expect(state()).toMatchObject({ isBooting: false, error: text, ...kept });
    expect(state().notice).toStrictEqual({ type: "error", message: text });
    expect(lines()).toStrictEqual([`[app] launcher bootstrapped with an error ${text}`]);
    await advance(3200);
    expect(state().notice).toBeNull();
  });

  it("shows the fallback text for a rejection without one", async () => {
    state().bootstrap();
    fake.resolve("getLauncherProgress", null);
    fake.resolve("clearLauncherProgress");
    await flush();
    fake.reject("getNews", "");
    for (const name of ["restoreSession", "getSettings", "getAssemblies"]) fake.resolve(name, name === "restoreSession" ? {} : []);
    await flush();
    expect(state().notice).toStrictEqual({ type: "error", message: "Failed to boot launcher" });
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
    expect(lines()).toStrictEqual([`[app] ${text}`, "[app] launcher bootstrapped"]);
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
    expect(lines()).toStrictEqual([`[app] ${text}`, "[app] launcher bootstrapped with an error failed to read settings.json"]);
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
    expect(lines()).toStrictEqual(["[app] launcher bootstrapped"]);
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
      notice: null,
      progress: { stage: "auth", percent: 0, detail: "Preparing Minecraft launch" },
    });
    expect(fake.names()).toStrictEqual(["clearLauncherProgress"]);
    fake.resolve("clearLauncherProgress");
    await flush();
    expect(fake.pending("installAssembly").args).toStrictEqual([ASSEMBLIES[0], SETTINGS.gameDirectory]);
    // What the frame's polling hands over meanwhile.
    const polled = { stage: "install", percent: 64, detail: "Обработано 5/10; осталось 5. ", speed: "3.1 MB/s" };
    state().handleLauncherProgress(polled);
    expect(state().progress).toBe(polled);
    fake.resolve("installAssembly", INSTALLED);
    await flush();
    expect(state().progress).toBe(INSTALLED);
    expect(fake.pending("launchMinecraft").args).toStrictEqual([
      { profile: ASSEMBLIES[0], session: SESSION, login: "steve", password: "", settings: SETTINGS },
    ]);
    fake.resolve("launchMinecraft");
    await expect(run).resolves.toBeUndefined();
    expect(state()).toMatchObject({
      isLaunching: false,
      progress: { stage: "launch", percent: 100, detail: "Minecraft is starting" },
      notice: { type: "success", message: "Minecraft launch started" },
    });
    expect(lines()).toStrictEqual([
      "[app] launcher bootstrapped",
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
  ])("reports a failure of %s, clears the progress and rejects", async (_, text, installs) => {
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
    fake.resolve("clearLauncherProgress");
    expect(await run).toStrictEqual({ rejected: new Error(text) });
    expect(state()).toMatchObject({ isLaunching: false, progress: null, notice: { type: "error", message: text } });
    expect(lines().at(-1)).toBe(`[launch] error ${text}`);
    await advance(3200);
    expect(state().notice).toBeNull();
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
