// launcherApi: the page's one door to the native side. Each wrapper puts its
// arguments under fixed keys and returns the bridge's promise unchanged; it
// catches, converts, retries and times out nothing.
import {
  createWebviewWindow,
  currentWindowLabel,
  emitTo,
  findWindow,
  invoke,
  listen,
  openUrl,
} from "./bridgeClient.js";

export const DEBUG_CONSOLE_WINDOW_LABEL = "debug-console";

export const EVENTS = Object.freeze({
  progress: "launcher://progress",
  progressAlias: "launcher-progress",
  minecraftState: "minecraft://state",
  log: "launcher://log",
  debugConsoleSync: "debug-console://sync",
});

// How the page would create the debug window when it does not exist.
export const DEBUG_CONSOLE_WINDOW_OPTIONS = Object.freeze({
  label: DEBUG_CONSOLE_WINDOW_LABEL,
  title: "Tessary Debug Console",
  width: 760,
  height: 460,
  center: true,
  resizable: true,
  focus: true,
  visible: true,
});

const CREATE_FAILED = "Failed to create debug console window";

async function ensureDebugConsoleWindow() {
  let debugWindow = await findWindow(DEBUG_CONSOLE_WINDOW_LABEL);
  if (!debugWindow) {
    try {
      debugWindow = await createWebviewWindow(DEBUG_CONSOLE_WINDOW_OPTIONS);
    } catch (failure) {
      throw new Error(typeof failure === "string" && failure !== "" ? failure : CREATE_FAILED);
    }
  }
  await debugWindow.show();
  await debugWindow.setFocus();
  return debugWindow;
}

async function hideDebugConsoleWindow() {
  const debugWindow = await findWindow(DEBUG_CONSOLE_WINDOW_LABEL);
  if (debugWindow) await debugWindow.hide();
}

// The progress comes under two names; the second subscription is made only
// once the first is granted, and the returned function ends both in order
// (its promise settles when both requests have).
async function onLauncherProgress(callback) {
  const endFirst = await listen(EVENTS.progress, callback);
  const endSecond = await listen(EVENTS.progressAlias, callback);
  return () => Promise.all([endFirst(), endSecond()]);
}

export const launcherApi = Object.freeze({
  startWindowDrag: () => invoke("start_window_drag"),
  minimizeWindow: () => invoke("minimize_window"),
  closeWindow: () => invoke("close_window"),
  getAppVersion: () => invoke("get_app_version"),
  checkLauncherUpdate: () => invoke("check_launcher_update"),
  installLauncherUpdate: () => invoke("download_and_install_launcher_update"),
  login: (payload) => invoke("login", { payload }),
  register: (payload) => invoke("register", { payload }),
  restoreSession: () => invoke("restore_session"),
  logout: () => invoke("logout"),
  getNews: () => invoke("fetch_news"),
  getAssemblies: () => invoke("fetch_assemblies"),
  getOptionalMods: (profile) => invoke("get_optional_mods", { profile }),
  saveOptionalMods: (profile, selected) => invoke("save_optional_mods", { profile, selected }),
  getSettings: () => invoke("load_settings"),
  getSystemMemoryMb: () => invoke("get_system_memory_mb"),
  pickGameDirectory: (current) => invoke("pick_game_directory", { current }),
  saveSettings: (settings) => invoke("save_settings", { settings }),
  openDebugTerminal: () => invoke("open_debug_terminal"),
  closeDebugTerminal: () => invoke("close_debug_terminal"),
  getLauncherProgress: () => invoke("get_launcher_progress"),
  clearLauncherProgress: () => invoke("clear_launcher_progress"),
  updateDiscordActivity: (payload) => invoke("update_discord_activity", { payload }),
  clearDiscordActivity: () => invoke("clear_discord_activity"),
  launchMinecraft: (request) => invoke("launch_minecraft", { request }),
  installAssembly: (profile, gameDirectory) => invoke("install_assembly", { profile, gameDirectory }),
  resetAssemblyFiles: (profile, gameDirectory) => invoke("reset_assembly_files", { profile, gameDirectory }),

  DEBUG_CONSOLE_WINDOW_LABEL,
  getCurrentWindowLabel: currentWindowLabel,
  openExternal: (url) => openUrl(url),
  ensureDebugConsoleWindow,
  hideDebugConsoleWindow,
  syncDebugConsole: (payload) => emitTo(DEBUG_CONSOLE_WINDOW_LABEL, EVENTS.debugConsoleSync, payload),
  onDebugConsoleSync: (callback) => listen(EVENTS.debugConsoleSync, callback),
  onLauncherProgress,
  onLauncherLog: (callback) => listen(EVENTS.log, callback),
  onMinecraftRuntimeState: (callback) => listen(EVENTS.minecraftState, callback),
});
