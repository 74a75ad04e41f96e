import { describe, expect, it, vi } from "vitest";
import { BRIDGE_EVENT, FRAMEWORK_OPERATIONS } from "../src/api/bridgeClient.js";
import { DEBUG_CONSOLE_WINDOW_LABEL, launcherApi } from "../src/api/launcherApi.js";
import { fakeBridge, hostAnswer, refusal } from "./fakeBridge.js";

const profile = { name: "survival", serverName: "Survival", onlinePort: "25565" };
const settings = { language: "en", gameDirectory: "/games", ramMb: 4096 };
const session = { accessToken: "token", refreshToken: null, expiresAtUnix: 5, login: "steve" };

// wrapper, its arguments, the command sent, the argument object sent
const WRAPPERS = [
  ["startWindowDrag", [], "start_window_drag", {}],
  ["minimizeWindow", [], "minimize_window", {}],
  ["closeWindow", [], "close_window", {}],
  ["getAppVersion", [], "get_app_version", {}],
  ["checkLauncherUpdate", [], "check_launcher_update", {}],
  ["installLauncherUpdate", [], "download_and_install_launcher_update", {}],
  [
    "login",
    [{ login: "steve", password: "pw", remember: true }],
    "login",
    { payload: { login: "steve", password: "pw", remember: true } },
  ],
  [
    "register",
    [{ login: "steve", email: "s@example.org", password: "pw", confirmPassword: "pw" }],
    "register",
    { payload: { login: "steve", email: "s@example.org", password: "pw", confirmPassword: "pw" } },
  ],
  ["restoreSession", [], "restore_session", {}],
  ["logout", [], "logout", {}],
  ["getNews", [], "fetch_news", {}],
  ["getAssemblies", [], "fetch_assemblies", {}],
  ["getOptionalMods", [profile], "get_optional_mods", { profile }],
  ["saveOptionalMods", [profile, ["minimap"]], "save_optional_mods", { profile, selected: ["minimap"] }],
  ["getSettings", [], "load_settings", {}],
  ["getSystemMemoryMb", [], "get_system_memory_mb", {}],
  ["pickGameDirectory", ["/games"], "pick_game_directory", { current: "/games" }],
  ["saveSettings", [settings], "save_settings", { settings }],
  ["openDebugTerminal", [], "open_debug_terminal", {}],
  ["closeDebugTerminal", [], "close_debug_terminal", {}],
  ["getLauncherProgress", [], "get_launcher_progress", {}],
  ["clearLauncherProgress", [], "clear_launcher_progress", {}],
  [
    "updateDiscordActivity",
    [{ details: "Playing", state: null }],
    "update_discord_activity",
    { payload: { details: "Playing", state: null } },
  ],
  ["clearDiscordActivity", [], "clear_discord_activity", {}],
  [
    "launchMinecraft",
    [{ profile, session, login: "steve", password: "", settings }],
    "launch_minecraft",
    { request: { profile, session, login: "steve", password: "", settings } },
  ],
  ["installAssembly", [profile, "/games"], "install_assembly", { profile, gameDirectory: "/games" }],
  ["resetAssemblyFiles", [profile, "/games"], "reset_assembly_files", { profile, gameDirectory: "/games" }],
];

describe("the 27 command wrappers", () => {
  it("cover every application command once", () => {
    expect(new Set(WRAPPERS.map(([, , cmd]) => cmd)).size).toBe(27);
  });

  it.each(WRAPPERS)("%s sends %s with its argument object", (wrapper, args, cmd, sent) => {
    launcherApi[wrapper](...args);
    expect(fakeBridge.calls).toStrictEqual([{ cmd, args: sent }]);
  });

  it.each(WRAPPERS)("%s hands back the bridge's promise unchanged", (wrapper, args) => {
    const promise = Promise.resolve({ value: wrapper });
    fakeBridge.answer = () => promise;
    expect(launcherApi[wrapper](...args)).toBe(promise);
  });

  it.each(WRAPPERS)("%s passes a result and a rejection through", async (wrapper, args) => {
    const result = { stage: "ready", percent: 100, detail: null, speed: null };
    fakeBridge.answer = () => Promise.resolve(result);
    await expect(launcherApi[wrapper](...args)).resolves.toBe(result);
    fakeBridge.answer = () => Promise.reject("failed to create config dir");
    await expect(launcherApi[wrapper](...args)).rejects.toBe("failed to create config dir");
  });

  it("passes null results such as a cancelled folder dialog or an empty session", async () => {
    fakeBridge.answer = hostAnswer((cmd) =>
      Promise.resolve(cmd === "restore_session" ? { profile: null, session: null } : null),
    );
    await expect(launcherApi.pickGameDirectory("/games")).resolves.toBeNull();
    await expect(launcherApi.restoreSession()).resolves.toStrictEqual({ profile: null, session: null });
  });
});

// Answers application commands with null and grants the host's operations
// with the given values, for the paths the host's access control never takes.
function grantingHost(values) {
  return (cmd) => Promise.resolve(cmd in values ? values[cmd] : null);
}

const OPS = FRAMEWORK_OPERATIONS;

describe("window and event operations under the host's access control", () => {
  it("reads the window label without a request", () => {
    expect(launcherApi.DEBUG_CONSOLE_WINDOW_LABEL).toBe("debug-console");
    expect(launcherApi.getCurrentWindowLabel()).toBe("main");
    fakeBridge.windowLabel = DEBUG_CONSOLE_WINDOW_LABEL;
    expect(launcherApi.getCurrentWindowLabel()).toBe("debug-console");
    expect(fakeBridge.calls).toStrictEqual([]);
  });

  it("refuses opening the debug window at the window lookup and asks nothing else", async () => {
    await expect(launcherApi.ensureDebugConsoleWindow()).rejects.toBe(refusal("plugin:window|get_all_windows"));
    expect(fakeBridge.calls).toStrictEqual([{ cmd: "plugin:window|get_all_windows", args: {} }]);
  });

  it("refuses hiding the debug window at the window lookup", async () => {
    await expect(launcherApi.hideDebugConsoleWindow()).rejects.toBe(refusal(OPS.getAllWindows));
    expect(fakeBridge.calls).toHaveLength(1);
  });

  it("refuses the progress subscription after exactly one request", async () => {
    await expect(launcherApi.onLauncherProgress(() => {})).rejects.toBe(refusal("plugin:event|listen"));
    expect(fakeBridge.calls).toStrictEqual([{ cmd: "plugin:event|listen", args: { event: "launcher://progress" } }]);
  });

  it.each([
    ["onLauncherLog", "launcher://log"],
    ["onMinecraftRuntimeState", "minecraft://state"],
    ["onDebugConsoleSync", "debug-console://sync"],
  ])("refuses %s, a subscription to %s", async (operation, event) => {
    await expect(launcherApi[operation](() => {})).rejects.toBe(refusal(OPS.listenEvent));
    expect(fakeBridge.calls).toStrictEqual([{ cmd: OPS.listenEvent, args: { event } }]);
  });

  it("refuses the sync of the debug view, an emission to its window", async () => {
    const payload = { lines: ["[debug] x"], language: "en", selectedProfileName: null, isLaunching: false };
    await expect(launcherApi.syncDebugConsole(payload)).rejects.toBe(refusal("plugin:event|emit_to"));
    expect(fakeBridge.calls).toStrictEqual([
      { cmd: "plugin:event|emit_to", args: { target: "debug-console", event: "debug-console://sync", payload } },
    ]);
  });

  it("refuses opening a link", async () => {
    await expect(launcherApi.openExternal("https://example.org/help")).rejects.toBe(refusal("plugin:shell|open"));
    expect(fakeBridge.calls).toStrictEqual([{ cmd: "plugin:shell|open", args: { path: "https://example.org/help" } }]);
  });
});

describe("window and event operations when granted", () => {
  it("shows and focuses a debug window that the lookup finds", async () => {
    fakeBridge.answer = grantingHost({ [OPS.getAllWindows]: ["main", "debug-console"] });
    const found = await launcherApi.ensureDebugConsoleWindow();
    expect(found.label).toBe("debug-console");
    expect(fakeBridge.calls).toStrictEqual([
      { cmd: OPS.getAllWindows, args: {} },
      { cmd: OPS.showWindow, args: { label: "debug-console" } },
      { cmd: OPS.setWindowFocus, args: { label: "debug-console" } },
    ]);
  });

  it("creates the debug window when the lookup finds none", async () => {
    fakeBridge.answer = grantingHost({ [OPS.getAllWindows]: ["main"] });
    await launcherApi.ensureDebugConsoleWindow();
    expect(fakeBridge.calls.map(({ cmd }) => cmd)).toStrictEqual([
      OPS.getAllWindows,
      OPS.createWebviewWindow,
      OPS.showWindow,
      OPS.setWindowFocus,
    ]);
    expect(fakeBridge.calls[1].args).toStrictEqual({
      options: {
        label: "debug-console",
        title: "Tessary Debug Console",
        width: 760,
        height: 460,
        center: true,
        resizable: true,
        focus: true,
        visible: true,
      },
    });
  });

  it.each([
    ["a text", "no display", "no display"],
    ["an empty text", "", "Failed to create debug console window"],
    ["no text", { code: 3 }, "Failed to create debug console window"],
  ])("rejects with the creation failure when it is %s", async (_, failure, message) => {
    fakeBridge.answer = (cmd) =>
      cmd === OPS.createWebviewWindow ? Promise.reject(failure) : Promise.resolve(cmd === OPS.getAllWindows ? [] : null);
    await expect(launcherApi.ensureDebugConsoleWindow()).rejects.toThrow(new Error(message));
    expect(fakeBridge.calls).toHaveLength(2);
  });

  it("hides a found debug window and does nothing when there is none", async () => {
    fakeBridge.answer = grantingHost({ [OPS.getAllWindows]: ["debug-console"] });
    await launcherApi.hideDebugConsoleWindow();
    fakeBridge.answer = grantingHost({ [OPS.getAllWindows]: ["main"] });
    await expect(launcherApi.hideDebugConsoleWindow()).resolves.toBeUndefined();
    expect(fakeBridge.calls.map(({ cmd }) => cmd)).toStrictEqual([OPS.getAllWindows, OPS.hideWindow, OPS.getAllWindows]);
  });

  it("subscribes to both progress names in order, delivers payloads and ends both", async () => {
    let nextId = 1;
    fakeBridge.answer = (cmd) => Promise.resolve(cmd === OPS.listenEvent ? nextId++ : null);
    const callback = vi.fn();
    const end = await launcherApi.onLauncherProgress(callback);
    expect(fakeBridge.calls).toStrictEqual([
      { cmd: OPS.listenEvent, args: { event: "launcher://progress" } },
      { cmd: OPS.listenEvent, args: { event: "launcher-progress" } },
    ]);

    const progress = { stage: "install", percent: 40, detail: null, speed: null };
    window.dispatchEvent(new CustomEvent(BRIDGE_EVENT, { detail: { eventId: 2, payload: progress } }));
    window.dispatchEvent(new CustomEvent(BRIDGE_EVENT, { detail: { eventId: 7, payload: "other" } }));
    expect(callback.mock.calls).toStrictEqual([[progress]]);

    await expect(end()).resolves.toStrictEqual([null, null]);
    expect(fakeBridge.calls.slice(2)).toStrictEqual([
      { cmd: OPS.unlistenEvent, args: { event: "launcher://progress", eventId: 1 } },
      { cmd: OPS.unlistenEvent, args: { event: "launcher-progress", eventId: 2 } },
    ]);
    window.dispatchEvent(new CustomEvent(BRIDGE_EVENT, { detail: { eventId: 1, payload: progress } }));
    expect(callback).toHaveBeenCalledTimes(1);
  });
});
