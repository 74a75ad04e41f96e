import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { progressStageTitle } from "../src/frame/NoticeStack.jsx";
import { presencePayload } from "../src/frame/presence.js";
import { answerBoot, ASSEMBLIES, BOOT_START_CALLS, consoleSpies, createFakeApi, flush, PROFILE, SESSION, SETTINGS } from "./fakeApi.js";
import { fakeBridge, refusal } from "./fakeBridge.js";
import { paintFrames, renderPage } from "./renderPage.jsx";

const SUBSCRIPTIONS = ["onLauncherProgress", "onLauncherLog", "onMinecraftRuntimeState"];
const LISTEN_REFUSAL = refusal("plugin:event|listen");

let fake;
let page;
let spies;

beforeEach(() => {
  vi.useFakeTimers();
  spies = consoleSpies();
  fake = createFakeApi();
});

afterEach(async () => {
  await page?.unmount();
  page = null;
  document.body.replaceChildren();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// The host refuses every subscription, as its access control does.
const refuseSubscriptions = () => {
  for (const name of SUBSCRIPTIONS) fake.reject(name, LISTEN_REFUSAL);
};

// A mounted page that has started with the given session and settings.
async function startedPage({ session = SESSION, settings = SETTINGS } = {}) {
  page = await renderPage(fake);
  await page.settle(async () => {
    refuseSubscriptions();
    await answerBoot(fake, { session, settings });
  });
  return page;
}

const namesSince = (start) => fake.names().slice(start);

describe("view choice", () => {
  it("shows the splash in Russian while starting, then the sign-in screen", async () => {
    page = await renderPage(fake);
    expect(page.find("main.app-frame.boot-frame > div.splash").textContent).toBe("Запуск лаунчера Tessary...");
    await page.settle(async () => {
      refuseSubscriptions();
      await answerBoot(fake, { session: null, profile: null });
    });
    expect(page.find(".boot-frame")).toBeNull();
    const body = page.find("main.app-frame > div.window-body.window-body-full");
    expect(body.querySelector(":scope > section.reference-shell.auth-reference-shell")).not.toBeNull();
    expect(page.find(".app-toast-stack")).toBeNull();
  });

  it("shows the screen as soon as the session and the settings are read, without waiting for the web API or frames", async () => {
    page = await renderPage(fake, { paint: false });
    await page.settle(async () => {
      refuseSubscriptions();
      fake.resolve("getLauncherProgress", null);
      fake.resolve("clearLauncherProgress");
      await flush();
      fake.resolve("restoreSession", { profile: null, session: null });
      fake.resolve("getSettings", SETTINGS);
    });
    expect(fake.pending("getAssemblies").settled).toBe(false);
    expect(page.find(".boot-frame")).toBeNull();
    expect(page.find("section.reference-shell.auth-reference-shell")).not.toBeNull();
  });

  it("tells the host two frames after its first screen showed that it has been painted, once", async () => {
    let painted = false;
    window.__TESSARY_FIRST_SCREEN__.then(() => {
      painted = true;
    });
    await startedPage();
    await flush();
    expect(painted).toBe(false);
    await paintFrames(1);
    await flush();
    expect(painted).toBe(false);
    await paintFrames(1);
    await flush();
    expect(painted).toBe(true);
  });

  it("shows the main screen once a session is held, and the splash again in the stored language while starting over", async () => {
    await startedPage();
    expect(page.find(".window-body > section.reference-shell.home-reference-shell")).not.toBeNull();
    await page.settle(() => {
      page.store.getState().logout().catch(() => {});
    });
    await page.settle(() => fake.resolve("logout"));
    await page.settle(() => fake.resolve("clearLauncherProgress"));
    expect(page.find(".splash").textContent).toBe("Launching Tessary Launcher...");
  });

  it("calls no command at all in the debug window", async () => {
    fake = createFakeApi({ windowLabel: "debug-console" });
    page = await renderPage(fake);
    await page.settle(() => fake.reject("onDebugConsoleSync", LISTEN_REFUSAL));
    expect(fake.names()).toStrictEqual(["onDebugConsoleSync"]);
    expect(fakeBridge.calls.map(({ cmd }) => cmd)).toStrictEqual(["plugin:window|set_title"]);
    expect(page.find("main.debug-window-root")).not.toBeNull();
    expect(page.find(".app-frame")).toBeNull();
    expect(page.store.getState().isBooting).toBe(true);
  });
});

describe("effects at start-up", () => {
  it("starts up, asks for the three subscriptions and sends the sign-in presence first", async () => {
    page = await renderPage(fake);
    expect(fake.names()).toStrictEqual([...BOOT_START_CALLS, ...SUBSCRIPTIONS, "updateDiscordActivity"]);
    expect(fake.pending("updateDiscordActivity").args).toStrictEqual([
      { details: "На экране авторизации", state: "Ожидает входа" },
    ]);
    expect(spies.info.mock.calls.map(([line]) => line)).toStrictEqual([
      "[launcher.ui] subscribing to launcher progress events",
    ]);
    const start = fake.calls.length;
    await page.settle(async () => {
      refuseSubscriptions();
      await answerBoot(fake);
    });
    expect(namesSince(start)).toStrictEqual([
      "restoreSession",
      "getSettings",
      "getNews",
      "getAssemblies",
      // The main screen, mounted with the session, asks for the memory and the version.
      "getSystemMemoryMb",
      "getAppVersion",
      "closeDebugTerminal",
      "updateDiscordActivity",
    ]);
    expect(fake.callsOf("updateDiscordActivity")[1].args).toStrictEqual([
      { details: "In the tessary.net launcher", state: "Choosing a build" },
    ]);
    expect(page.store.getState().debugLines).toHaveLength(2);
  });

  it("ends a subscription that is granted after the frame went away, and hears nothing after", async () => {
    page = await renderPage(fake);
    const end = vi.fn(() => Promise.reject("Command plugin:event|unlisten not allowed by ACL"));
    const handler = fake.pending("onLauncherLog").args[0];
    const { store } = page;
    await page.unmount();
    page = null;
    await act(async () => {
      fake.resolve("onLauncherLog", end);
      await flush();
    });
    expect(end).toHaveBeenCalledTimes(1);
    handler("[launcher.api] late line");
    expect(store.getState().debugLines).toStrictEqual([]);
  });

  it("passes granted log lines and progress events to the store while mounted", async () => {
    page = await renderPage(fake);
    const logHandler = fake.pending("onLauncherLog").args[0];
    const progressHandler = fake.pending("onLauncherProgress").args[0];
    await page.settle(() => {
      fake.resolve("onLauncherLog", () => Promise.resolve());
      fake.resolve("onLauncherProgress", () => undefined);
    });
    expect(spies.info.mock.calls.map(([line]) => line)).toContain("[launcher.ui] launcher progress events subscribed");
    await page.settle(() => {
      page.store.getState().beginUpdate();
      logHandler("[launcher.api] fetched news count=3");
      progressHandler({ stage: "update", percent: 12, detail: "Скачиваем обновление лаунчера", speed: null });
    });
    // Both reach the store with the next animation frame.
    expect(page.store.getState().debugLines).toStrictEqual([]);
    await page.settle(() => vi.advanceTimersToNextFrame());
    const lines = page.store.getState().debugLines.map((line) => line.slice(9));
    expect(lines).toStrictEqual([
      "[launcher.api] fetched news count=3",
      "[progress] update 12% Скачиваем обновление лаунчера",
    ]);
    expect(page.store.getState().progress.stage).toBe("update");
  });
});

describe("progress polling", () => {
  it("polls every 250 ms while launching, without waiting, and drops answers once it stopped", async () => {
    await startedPage();
    // Those after the read at the start.
    const polls = () => fake.callsOf("getLauncherProgress").slice(1);
    await page.settle(() => page.store.setState({ isLaunching: true }));
    expect(polls()).toHaveLength(1);
    await page.settle(() => vi.advanceTimersByTime(250));
    expect(polls()).toHaveLength(2);
    expect(polls().every(({ settled }) => !settled)).toBe(true);

    const record = { stage: "launch", percent: 48, detail: "Проверяем Java и authlib", speed: "4.2 MB/s" };
    const shown = { ...record, percent: 87 };
    await page.settle(() => polls()[1].resolve(record));
    expect(page.store.getState().progress).toStrictEqual(shown);
    await page.settle(() => polls()[0].resolve(null));
    expect(page.store.getState().progress).toStrictEqual(shown);

    await page.settle(() => vi.advanceTimersByTime(250));
    await page.settle(() => polls()[2].reject("launcher progress state is poisoned"));
    expect(spies.error).toHaveBeenCalledWith("[launcher.ui] getLauncherProgress error", "launcher progress state is poisoned");
    await page.settle(() => vi.advanceTimersByTime(250));
    expect(polls()).toHaveLength(4);

    await page.settle(() => page.store.setState({ isLaunching: false, progress: null }));
    await page.settle(() => vi.advanceTimersByTime(1000));
    expect(polls()).toHaveLength(4);
    await page.settle(() => polls()[3].resolve({ stage: "launch", percent: 60, detail: "late", speed: null }));
    expect(page.store.getState().progress).toBeNull();
  });

  it("starts with the launch action and stops when it ends", async () => {
    await startedPage();
    await page.settle(() => {
      page.store.getState().launchSelectedProfile().catch(() => {});
    });
    // The read at the start, and the first poll.
    expect(fake.callsOf("getLauncherProgress")).toHaveLength(2);
    expect(page.find(".launcher-progress-card.active")).not.toBeNull();
    await page.settle(() => fake.resolve("clearLauncherProgress"));
    await page.settle(() => fake.reject("installAssembly", "install_assembly is not available yet in this build of the launcher"));
    await page.settle(() => fake.resolve("clearLauncherProgress"));
    expect(page.store.getState().isLaunching).toBe(false);
    await page.settle(() => vi.advanceTimersByTime(1000));
    expect(fake.callsOf("getLauncherProgress")).toHaveLength(2);
    expect(page.find(".launcher-progress-card.failed .launcher-progress-percent").textContent).toBe("Failed");
    expect(page.find(".global-notice.error .global-notice-text").textContent).toBe(
      "install_assembly is not available yet in this build of the launcher",
    );
    await page.settle(() => vi.advanceTimersByTime(2200));
    expect(page.find(".launcher-progress-card")).toBeNull();
    expect(page.find(".bottom-play-button").disabled).toBe(false);
  });
});

describe("game-running flag", () => {
  it("sends no presence after the launch reached its last stage at 100 %", async () => {
    await startedPage();
    await page.settle(() => page.store.setState({ isLaunching: true }));
    const start = fake.calls.length;
    await page.settle(() => fake.pending("getLauncherProgress").resolve({ stage: "launch", percent: 100, detail: "Minecraft запускается", speed: null }));
    await page.settle(() => page.store.setState({ isLaunching: false }));
    await page.settle(() => page.store.setState({ session: null }));
    await page.settle(() => page.store.setState({ session: SESSION, settings: { ...SETTINGS, language: "uk" } }));
    expect(namesSince(start).filter((name) => name === "updateDiscordActivity")).toStrictEqual([]);
  });

  it("still sends the presence of the page once when the store's own success step ends the launch", async () => {
    await startedPage();
    await page.settle(() => page.store.setState({ isLaunching: true }));
    const start = fake.calls.length;
    await page.settle(() =>
      page.store.setState({ isLaunching: false, progress: { stage: "launch", percent: 100, detail: "x" } }),
    );
    await page.settle(() => page.store.setState({ session: { ...SESSION } }));
    expect(namesSince(start).filter((name) => name === "updateDiscordActivity")).toHaveLength(1);
  });
});

// A mounted page whose host granted the three subscriptions; returns their handlers.
async function grantedPage({ session = SESSION, settings = SETTINGS } = {}) {
  page = await renderPage(fake);
  const handlers = Object.fromEntries(SUBSCRIPTIONS.map((name) => [name, fake.pending(name).args[0]]));
  await page.settle(async () => {
    for (const name of SUBSCRIPTIONS) fake.resolve(name, () => Promise.resolve());
    await answerBoot(fake, { session, settings });
  });
  return handlers;
}

describe("granted events", () => {
  it("sends the page's presence again once the game's state returns to false", async () => {
    const handlers = await grantedPage();
    const presence = () => namesSince(start).filter((name) => name === "updateDiscordActivity");
    let start = fake.calls.length;
    await page.settle(() => handlers.onMinecraftRuntimeState(true));
    await page.settle(() => page.store.setState({ session: { ...SESSION } }));
    expect(presence()).toStrictEqual([]);
    start = fake.calls.length;
    await page.settle(() => handlers.onMinecraftRuntimeState(false));
    expect(presence()).toHaveLength(1);
    expect(fake.callsOf("updateDiscordActivity").at(-1).args[0].details).toBe("In the tessary.net launcher");
  });

  it("keeps the game ended when it ended before its launch answered", async () => {
    const handlers = await grantedPage();
    await page.settle(() => page.store.setState({ isLaunching: true }));
    await page.settle(() => handlers.onMinecraftRuntimeState(true));
    await page.settle(() => handlers.onMinecraftRuntimeState(false));
    const start = fake.calls.length;
    await page.settle(() =>
      page.store.setState({ isLaunching: false, progress: { stage: "launch", percent: 100, detail: "x" } }),
    );
    expect(page.store.getState().gameRunning).toBe(false);
    await page.settle(() => page.store.setState({ session: { ...SESSION } }));
    expect(namesSince(start).filter((name) => name === "updateDiscordActivity").length).toBeGreaterThan(0);
    // The next launch whose game runs is marked running again.
    await page.settle(() => page.store.setState({ isLaunching: true, progress: null }));
    await page.settle(() =>
      page.store.setState({ isLaunching: false, progress: { stage: "launch", percent: 100, detail: "x" } }),
    );
    expect(page.store.getState().gameRunning).toBe(true);
  });

  it("keeps only the latest of 40,000 progress events and changes the store at most once per animation frame", async () => {
    const handlers = await grantedPage();
    await page.settle(() => page.store.setState({ isLaunching: true, launchPhase: "install" }));
    let changes = 0;
    const seen = [];
    page.store.subscribe((next, previous) => {
      changes += 1;
      if (next.progress !== previous.progress) seen.push(next.progress);
    });
    const record = (n) => ({ stage: "install", percent: Math.floor(n / 400), detail: `Обработано ${n}/40000`, speed: null });
    const frames = 4;
    for (let frame = 0; frame < frames; frame += 1) {
      for (let n = frame * 10000 + 1; n <= (frame + 1) * 10000; n += 1) handlers.onLauncherProgress(record(n));
      await page.settle(() => vi.advanceTimersToNextFrame());
    }
    expect(changes).toBe(frames);
    expect(seen.map((progress) => progress.detail)).toStrictEqual(
      [10000, 20000, 30000, 40000].map((n) => `Обработано ${n}/40000`),
    );
    expect(page.find(".launcher-progress-percent").textContent).toBe("75%");
    const lines = page.store.getState().debugLines.map((line) => line.slice(9));
    expect(lines.filter((line) => line.startsWith("[progress]"))).toHaveLength(frames);
  });

  it("gathers the native log lines of a frame into one change, keeping the last 80", async () => {
    const handlers = await grantedPage();
    let changes = 0;
    page.store.subscribe(() => {
      changes += 1;
    });
    for (let n = 1; n <= 500; n += 1) handlers.onLauncherLog(`[launcher.sync] line ${n}`);
    handlers.onLauncherLog({ not: "a line" });
    await page.settle(() => vi.advanceTimersToNextFrame());
    expect(changes).toBe(1);
    const lines = page.store.getState().debugLines;
    expect(lines).toHaveLength(80);
    expect(lines.at(-1).slice(9)).toBe("[launcher.sync] line 500");
    expect(lines[0].slice(9)).toBe("[launcher.sync] line 421");
  });
});

describe("native debug console and debug view sync", () => {
  it("opens the console on every new settings record while it is enabled, and closes it otherwise", async () => {
    await startedPage({ settings: { ...SETTINGS, debugConsoleEnabled: true } });
    expect(fake.callsOf("openDebugTerminal")).toHaveLength(1);
    await page.settle(() => fake.reject("openDebugTerminal", "failed to start x-terminal-emulator"));
    expect(spies.error).toHaveBeenCalledWith("[launcher.ui] debug window sync error", "failed to start x-terminal-emulator");
    await page.settle(() => page.store.setState({ settings: { ...SETTINGS, debugConsoleEnabled: true, language: "ru" } }));
    expect(fake.callsOf("openDebugTerminal")).toHaveLength(2);
    await page.settle(() => page.store.setState({ settings: { ...SETTINGS } }));
    expect(fake.callsOf("closeDebugTerminal")).toHaveLength(1);
    await page.settle(() => fake.reject("closeDebugTerminal", "never fails, but"));
  });

  it("sends the debug view its payload only while the console is enabled", async () => {
    await startedPage();
    await page.settle(() => page.store.getState().appendDebugLine("[test] one"));
    expect(fake.callsOf("syncDebugConsole")).toHaveLength(0);

    await page.settle(() => page.store.setState({ settings: { ...SETTINGS, debugConsoleEnabled: true } }));
    const [first] = fake.callsOf("syncDebugConsole");
    expect(first.args).toStrictEqual([
      {
        lines: page.store.getState().debugLines,
        language: "en",
        selectedProfileName: "survival",
        isLaunching: false,
      },
    ]);
    await page.settle(() => first.reject(refusal("plugin:event|emit_to")));
    expect(spies.error).toHaveBeenCalledWith(
      "[launcher.ui] debug console payload sync error",
      refusal("plugin:event|emit_to"),
    );
    await page.settle(() => page.store.getState().selectProfile(ASSEMBLIES[1]));
    expect(fake.callsOf("syncDebugConsole").at(-1).args[0].selectedProfileName).toBe("creative");
    await page.settle(() => page.store.getState().selectProfile(null));
    expect(fake.callsOf("syncDebugConsole").at(-1).args[0].selectedProfileName).toBeNull();
    expect(fake.callsOf("syncDebugConsole")).toHaveLength(3);
  });
});

describe("toasts", () => {
  const showProgress = (progress) => page.settle(() => page.store.setState({ progress }));

  it.each([
    [{ stage: "install", percent: 48, detail: "Обработано 12/25", speed: "4.2 MB/s" }, "active", "Preparing files", "Обработано 12/25", "4.2 MB/s", "48%"],
    [{ stage: "ready", percent: 100, detail: "Скачано 3", speed: null }, "complete", "Files are ready", "Скачано 3", null, "100%"],
    [{ stage: "launch", percent: 33.5, detail: null, speed: "" }, "active", "Launching Minecraft", "Preparing launcher", null, "33.5%"],
    [{ stage: "auth", percent: 6, detail: "" }, "active", "Game authentication", "", null, "6%"],
    [{ stage: "mystery", percent: 120 }, "complete", "Processing", "Preparing launcher", null, "120%"],
  ])("draws the progress card of %j", async (progress, state, title, detail, speed, percent) => {
    await startedPage();
    await showProgress(progress);
    const card = page.find(".app-toast-stack > .launcher-progress-card");
    expect(card.className).toBe(`launcher-progress-card ${state}`);
    expect(card.querySelector(".launcher-progress-head > div > .launcher-progress-stage").textContent).toBe(title);
    expect(card.querySelector(".launcher-progress-detail").textContent).toBe(detail);
    expect(card.querySelector(".launcher-progress-speed")?.textContent ?? null).toBe(speed);
    expect(card.querySelector(".launcher-progress-head > .launcher-progress-percent").textContent).toBe(percent);
    expect(card.querySelector(".launcher-progress-track > .launcher-progress-value").style.width).toBe(percent);
  });

  it.each([
    ["en", "Failed"],
    ["ru", "Не удалось"],
    ["uk", "Не вдалося"],
  ])("draws a failed card with its stage and detail where it stopped, in %s", async (language, failed) => {
    await startedPage({ settings: { ...SETTINGS, language } });
    await showProgress({ stage: "launch", percent: 98, detail: "Запускаем Minecraft", speed: null, failed: true });
    const card = page.find(".app-toast-stack > .launcher-progress-card");
    expect(card.className).toBe("launcher-progress-card failed");
    expect(card.querySelector(".launcher-progress-detail").textContent).toBe("Запускаем Minecraft");
    expect(card.querySelector(".launcher-progress-percent").textContent).toBe(failed);
    expect(card.querySelector(".launcher-progress-value").style.width).toBe("98%");
  });

  it("stands at the foot of the server column on the home page, and at the top elsewhere", async () => {
    await startedPage();
    await showProgress({ stage: "install", percent: 40, detail: "files", speed: null });
    expect(page.find(".app-toast-stack").className).toBe("app-toast-stack at-home");
    await page.settle(() => page.find(".settings-under-play").click());
    expect(page.find(".app-toast-stack").className).toBe("app-toast-stack");
    await page.settle(() => page.store.setState({ session: null }));
    expect(page.find(".app-toast-stack").className).toBe("app-toast-stack");
  });

  it("shows a link's address in a field that selects it whole, on a card that takes the pointer", async () => {
    await startedPage();
    await page.settle(() =>
      page.store.setState({
        notice: { type: "error", message: "The link could not be opened. Copy the address:", address: "https://t.me/tessary" },
      }),
    );
    const card = page.find(".global-notice");
    expect(card.className).toBe("global-notice error with-address");
    const field = card.querySelector("input.global-notice-address");
    expect([field.value, field.readOnly]).toStrictEqual(["https://t.me/tessary", true]);
    await page.settle(() => field.focus());
    expect([field.selectionStart, field.selectionEnd]).toStrictEqual([0, "https://t.me/tessary".length]);
  });

  it("shows the progress card above the notice card, each badge in the stored language", async () => {
    await startedPage({ settings: { ...SETTINGS, language: "uk" } });
    await page.settle(() =>
      page.store.setState({
        progress: { stage: "launch", percent: 48, detail: "Проверяем Java и authlib", speed: null },
        notice: { type: "error", message: "gml signin failed" },
      }),
    );
    const stack = [...page.find(".app-toast-stack").children].map((child) => child.className);
    expect(stack).toStrictEqual(["launcher-progress-card active", "global-notice error"]);
    expect(page.find(".global-notice-badge").textContent).toBe("Помилка");
    expect(page.find(".global-notice-text").textContent).toBe("gml signin failed");
    await page.settle(() => page.store.setState({ progress: null, notice: { type: "success", message: "ok" } }));
    expect(page.find(".app-toast-stack").children).toHaveLength(1);
    expect(page.find(".global-notice.success .global-notice-badge").textContent).toBe("Успішно");
  });

  it("shows remote texts as text, never as markup", async () => {
    await startedPage();
    await page.settle(() =>
      page.store.setState({ notice: { type: "error", message: "<img src=x onerror=alert(1)>" } }),
    );
    expect(page.find(".global-notice-text").textContent).toBe("<img src=x onerror=alert(1)>");
    expect(page.find(".global-notice-text img")).toBeNull();
  });

  it.each([
    ["auth", "Game authentication"],
    ["install", "Preparing files"],
    ["ready", "Files are ready"],
    ["launch", "Launching Minecraft"],
    ["update", "Updating launcher"],
    ["toString", "Processing"],
    [undefined, "Processing"],
  ])("titles the stage %s as %s", (stage, title) => {
    expect(progressStageTitle("en", stage)).toBe(title);
  });
});

describe("Discord presence", () => {
  const base = {
    gameRunning: false,
    session: SESSION,
    isLaunching: false,
    currentPage: "main",
    profile: PROFILE,
    selectedProfile: ASSEMBLIES[0],
    language: "en",
  };

  it.each([
    ["the game runs", { gameRunning: true, session: null }, null],
    ["nobody is signed in", { session: null, isLaunching: true }, { details: "On the login screen", state: "Waiting for sign in" }],
    ["a launch runs", { isLaunching: true, currentPage: "settings" }, { details: "Launching Minecraft", state: null }],
    ["the settings page shows", { currentPage: "settings" }, { details: "Configuring launcher", state: "Account: Steve" }],
    ["the settings page shows without a nickname", { currentPage: "settings", profile: { nickname: "" } }, { details: "Configuring launcher", state: "System settings" }],
    ["the profile page shows", { currentPage: "profile" }, { details: "Viewing profile", state: "Player: Steve" }],
    ["the profile page shows without a profile", { currentPage: "profile", profile: null }, { details: "Viewing profile", state: "Account overview" }],
    ["the mods page shows", { currentPage: "mods" }, { details: "Selecting mods", state: "Survival" }],
    ["the mods page shows an assembly without a server name", { currentPage: "mods", selectedProfile: ASSEMBLIES[1] }, { details: "Selecting mods", state: "creative" }],
    ["the mods page shows without a selection", { currentPage: "mods", selectedProfile: null }, { details: "Selecting mods", state: "Build setup" }],
    ["the home page shows", {}, { details: "In the tessary.net launcher", state: "Choosing a build" }],
    ["the home page shows in Ukrainian", { language: "uk" }, { details: "У лаунчері tessary.net", state: "Обирає збірку" }],
  ])("when %s", (_, changes, payload) => {
    expect(presencePayload({ ...base, ...changes })).toStrictEqual(payload);
  });

  it("is sent again when the language changes, and reports a failure on the console", async () => {
    await startedPage();
    const start = fake.calls.length;
    await page.settle(() => page.store.setState({ settings: { ...SETTINGS, language: "ru" } }));
    const sent = fake.calls.slice(start).filter(({ name }) => name === "updateDiscordActivity");
    expect(sent.map(({ args }) => args[0])).toStrictEqual([{ details: "В лаунчере tessary.net", state: "Выбирает сборку" }]);
    await page.settle(() => sent[0].reject("failed"));
    expect(spies.error).toHaveBeenCalledWith("[launcher.ui] discord activity sync error", "failed");
  });
});
