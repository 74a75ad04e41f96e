// The page's one store: the state that the frame and the screens share, and
// the actions that do the page's work with the native side. Every call goes
// through the command layer it is given; every text it shows is looked up in
// the language of the stored settings as they were when the action began.
import { FIXED_TEXTS, normalizeLanguage, translate } from "../i18n/texts.js";
import { createStore } from "./createStore.js";

export const MAX_DEBUG_LINES = 80;

export const NOTICE_MS = Object.freeze({ success: 2500, error: 3200 });
// The stage of the progress report with which a launcher that was put back in
// place of an update that could not start tells of it at its start.
export const UPDATE_RESTORED_STAGE = "update-restored";
// How long the progress card stays after a launch has started the game.
export const LAUNCHED_PROGRESS_MS = 2600;

export const INITIAL_FIELDS = Object.freeze({
  session: null,
  profile: null,
  lastCredentials: null,
  news: [],
  assemblies: [],
  selectedProfile: null,
  settings: null,
  progress: null,
  debugLines: [],
  isBooting: true,
  isAuthLoading: false,
  isLaunching: false,
  // Whether the game runs: set once a launch reports its last stage at 100 %,
  // and by the launcher's game-state events.
  gameRunning: false,
  error: null,
  notice: null,
});

const TOTP_MARKERS = ["totp_required", "totp", "2fa", "two-factor", "authenticator", "login failed"];

const isFilledText = (value) => typeof value === "string" && value.trim() !== "";

// The text to show for a rejection: an error's message, a non-blank text as
// it stands, an object's `message` or `error`, else the fallback.
export function errorText(reason, fallback) {
  if (reason instanceof Error && reason.message !== "") return reason.message;
  if (isFilledText(reason)) return reason;
  if (reason !== null && typeof reason === "object") {
    if (isFilledText(reason.message)) return reason.message;
    if (isFilledText(reason.error)) return reason.error;
  }
  return fallback;
}

// An error's message, else the fallback (a text or object rejection included).
export const messageOf = (reason, fallback) => (reason instanceof Error ? reason.message : fallback);

// Whether a sign-in error asks for the second factor (no notice is shown then).
export function isTotpError(text) {
  const lower = String(text).toLowerCase();
  return TOTP_MARKERS.some((marker) => lower.includes(marker));
}

const TIME_OF_DAY = new Intl.DateTimeFormat("ru-RU", {
  hour: "2-digit",
  minute: "2-digit",
  second: "2-digit",
  hourCycle: "h23",
});

// "14:03:07 text": the local time of day as the Russian locale writes it.
export function stampDebugLine(text) {
  return `${TIME_OF_DAY.format(new Date())} ${text}`;
}

export function progressDebugLine({ stage, percent, detail, speed }) {
  return `[progress] ${stage} ${percent}% ${detail ?? ""} ${speed ?? ""}`.trim();
}

const ignore = () => {};
const languageOf = (settings) => normalizeLanguage(settings?.language);

export function createLauncherStore(api) {
  return createStore((set, get) => {
    const appendLines = (texts) => {
      if (texts.length === 0) return;
      const stamped = texts.slice(-MAX_DEBUG_LINES).map(stampDebugLine);
      set((state) => ({ debugLines: [...state.debugLines, ...stamped].slice(-MAX_DEBUG_LINES) }));
    };
    const appendLine = (text) => appendLines([text]);

    // The notice fields for one `set`, with the timer that clears whatever
    // notice is shown when it fires.
    const notify = (type, message) => {
      setTimeout(() => set({ notice: null }), NOTICE_MS[type]);
      return { notice: { type, message } };
    };

    const clearNativeProgress = () => api.clearLauncherProgress().then(ignore, ignore);

    const firstAssembly = (assemblies) => assemblies[0] ?? null;

    // The four loads stand on their own: news or assemblies that cannot be
    // fetched (no network) leave the restored session and the settings in
    // place, with the reason as an error notice; only a session that cannot
    // be restored leads to the sign-in screen.
    async function bootstrap() {
      set({ isBooting: true, error: null, progress: null });
      // Asked before the clearing below, which the launcher answers after it.
      const updateRestored = api.getLauncherProgress().then((report) => report?.stage === UPDATE_RESTORED_STAGE, () => false);
      await clearNativeProgress();
      const loaded = await Promise.allSettled([api.restoreSession(), api.getSettings(), api.getNews(), api.getAssemblies()]);
      const [restored, settings, news, assemblies] = loaded.map((result) =>
        result.status === "fulfilled" ? result.value : undefined,
      );
      const failure = loaded.find((result) => result.status === "rejected");
      const failureText = failure ? errorText(failure.reason, FIXED_TEXTS.bootFailed) : null;
      const assemblyList = Array.isArray(assemblies) ? assemblies : [];
      // That notice goes before a load's failure, which the error field keeps.
      const restoredText = (await updateRestored) ? translate(languageOf(settings), "notice.updateRestored") : null;
      const noticeText = restoredText ?? failureText;
      set({
        session: restored?.session ?? null,
        profile: restored?.profile ?? null,
        lastCredentials: null,
        settings: settings ?? null,
        news: Array.isArray(news) ? news : [],
        assemblies: assemblyList,
        selectedProfile: firstAssembly(assemblyList),
        isBooting: false,
        error: failureText,
        ...(noticeText !== null ? notify("error", noticeText) : {}),
      });
      if (restoredText !== null) appendLine(`[app] ${restoredText}`);
      appendLine(failureText !== null ? `[app] launcher bootstrapped with an error ${failureText}` : "[app] launcher bootstrapped");
    }

    async function login(payload) {
      const language = languageOf(get().settings);
      set({ isAuthLoading: true, error: null, notice: null });
      let result;
      let loaded;
      try {
        result = await api.login(payload);
        loaded = await Promise.all([api.getSettings(), api.getNews(), api.getAssemblies()]);
      } catch (reason) {
        const text = errorText(reason, translate(language, "notice.loginError"));
        const secondFactor = isTotpError(text);
        set({ isAuthLoading: false, error: text, ...(secondFactor ? { notice: null } : notify("error", text)) });
        appendLine(`[auth] login error ${text}`);
        throw new Error(text);
      }
      const [settings, news, assemblies] = loaded;
      set({
        session: result.session,
        profile: result.profile,
        lastCredentials: { login: payload.login, password: payload.password },
        settings,
        news,
        assemblies,
        selectedProfile: firstAssembly(assemblies),
        isBooting: false,
        isAuthLoading: false,
        ...notify("success", translate(language, "notice.loginSuccess")),
      });
      appendLine(`[auth] login ok ${payload.login}`);
    }

    async function register(payload) {
      const language = languageOf(get().settings);
      set({ isAuthLoading: true, error: null, notice: null });
      try {
        await api.register(payload);
      } catch (reason) {
        const text = errorText(reason, translate(language, "notice.registerError"));
        set({ isAuthLoading: false, error: text, ...notify("error", text) });
        appendLine(`[auth] register error ${text}`);
        return;
      }
      set({ isAuthLoading: false, ...notify("success", translate(language, "notice.registerSuccess")) });
      appendLine(`[auth] register ok ${payload.login}`);
    }

    async function logout() {
      await api.logout();
      await clearNativeProgress();
      set({ session: null, profile: null, lastCredentials: null, notice: null, error: null });
      appendLine("[auth] logout");
      await bootstrap();
    }

    // A failed save leaves the stored record as it was; the notice says so,
    // since the settings page has already closed with the draft's values.
    async function saveSettings(settings) {
      try {
        await api.saveSettings(settings);
      } catch (reason) {
        const text = errorText(reason, FIXED_TEXTS.settingsSaveFailed);
        set(notify("error", text));
        appendLine(`[settings] error ${text}`);
        throw reason;
      }
      set({ settings });
      appendLine(`[settings] saved lang=${settings.language} dir=${settings.gameDirectory}`);
    }

    async function resetAssembly(profile, gameDirectory) {
      const language = languageOf(get().settings);
      try {
        await api.resetAssemblyFiles(profile, gameDirectory);
      } catch (reason) {
        const text = errorText(reason, FIXED_TEXTS.resetFailed);
        set(notify("error", text));
        appendLine(`[reset] error ${text}`);
        throw new Error(text);
      }
      set(notify("success", translate(language, "notice.resetSuccess")));
      appendLine(`[reset] ok profile=${profile.name}`);
    }

    async function launchSelectedProfile() {
      const { selectedProfile: profile, settings, session, lastCredentials } = get();
      const language = languageOf(settings);
      if (!profile || !settings || !session) {
        set(notify("error", translate(language, "notice.launchMissingSession")));
        return;
      }
      set({
        isLaunching: true,
        progress: { stage: "auth", percent: 0, detail: translate(language, "progress.preparingMinecraft") },
        notice: null,
      });
      if (settings.debugConsoleEnabled) {
        try {
          await api.ensureDebugConsoleWindow();
        } catch (reason) {
          appendLine(`[debug] console open error ${errorText(reason, FIXED_TEXTS.debugConsoleFailed)}`);
        }
      }
      await clearNativeProgress();
      console.info("[launcher.store] launchSelectedProfile start", {
        profile: profile.name,
        gameDirectory: settings.gameDirectory,
        sessionLogin: session.login,
        hasLastCredentials: lastCredentials !== null,
      });
      appendLine(`[launch] start profile=${profile.name}`);
      try {
        console.info("[launcher.store] calling installAssembly");
        const installed = await api.installAssembly(profile, settings.gameDirectory);
        console.info("[launcher.store] installAssembly resolved", installed);
        set({ progress: installed });
        appendLine(`[launch] install complete ${installed.percent}%`);
        console.info("[launcher.store] calling launchMinecraft");
        await api.launchMinecraft({
          profile,
          session,
          login: lastCredentials !== null ? lastCredentials.login : (session.login ?? ""),
          password: lastCredentials !== null ? lastCredentials.password : "",
          settings,
        });
        console.info("[launcher.store] launchMinecraft resolved");
      } catch (reason) {
        console.error("[launcher.store] launchSelectedProfile error", reason);
        const text = errorText(reason, translate(language, "notice.minecraftStartError"));
        await clearNativeProgress();
        appendLine(`[launch] error ${text}`);
        set({ isLaunching: false, progress: null, ...notify("error", text) });
        throw new Error(text);
      }
      set({
        isLaunching: false,
        progress: { stage: "launch", percent: 100, detail: translate(language, "progress.minecraftLaunching") },
        ...notify("success", translate(language, "notice.minecraftStarted")),
      });
      appendLine("[launch] minecraft process started");
      setTimeout(() => {
        clearNativeProgress();
        set({ progress: null });
      }, LAUNCHED_PROGRESS_MS);
    }

    return {
      ...INITIAL_FIELDS,
      selectProfile: (selectedProfile) => set({ selectedProfile }),
      setGameRunning: (gameRunning) => set({ gameRunning }),
      // One change of the state: the record and its debug line together.
      handleLauncherProgress: (progress) => {
        const line = stampDebugLine(progressDebugLine(progress));
        set((state) => ({ progress, debugLines: [...state.debugLines, line].slice(-MAX_DEBUG_LINES) }));
      },
      clearProgress: () => set({ progress: null }),
      appendDebugLine: appendLine,
      appendDebugLines: appendLines,
      bootstrap,
      login,
      register,
      logout,
      saveSettings,
      resetAssembly,
      launchSelectedProfile,
    };
  });
}
