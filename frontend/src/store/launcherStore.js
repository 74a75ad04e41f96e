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
// How long a failed progress card shows its failure: as long as the error notice.
export const FAILED_PROGRESS_MS = NOTICE_MS.error;
// How long the notice of a link that could not be opened stays, so that its
// address can be copied.
export const LINK_NOTICE_MS = 12000;
// How often the news and the assemblies are asked for again while they cannot be had.
export const CATALOG_RETRY_MS = 30000;
// The share of the play's progress bar that the installation takes; the
// launch takes the rest, so the bar goes forward from one to the other.
export const INSTALL_SHARE = 75;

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
  // Which part of a launch runs: "install" (the files) or "launch" (the
  // game's start); null outside a launch.
  launchPhase: null,
  // Whether the update panel's install runs.
  isUpdating: false,
  // Whether the news and the assemblies of the start-up are still being
  // asked for, and why they could not be had (the reason's text), if so.
  catalogLoading: false,
  catalogError: null,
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

const INSTALL_STAGES = new Set(["install", "ready"]);

// Where a report of a launch stands on the play's one bar: the installation's
// reports (and everything before the installation has answered) fill the
// first INSTALL_SHARE per cent, the launch's reports the rest. Whole per
// cents, rounded down.
export function playPercent(phase, { stage, percent }) {
  const value = Number.isFinite(percent) ? Math.min(Math.max(percent, 0), 100) : 0;
  if (phase === "install" || INSTALL_STAGES.has(stage)) return Math.floor((value * INSTALL_SHARE) / 100);
  return Math.floor(INSTALL_SHARE + (value * (100 - INSTALL_SHARE)) / 100);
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

    // The start-up asks for the four together, but only the session and the
    // settings (both read from this machine) are waited for: the sign-in
    // screen or home shows at once. The news and the assemblies come from the
    // web API and land when they come (see loadCatalog); a session that
    // cannot be restored leads to the sign-in screen.
    let catalogRun = 0;
    let catalogTimer = null;
    const stopCatalog = () => {
      catalogRun += 1;
      clearTimeout(catalogTimer);
      catalogTimer = null;
    };

    // The news and the assemblies of one start-up. While either cannot be
    // had, home says why and both are asked for again every
    // CATALOG_RETRY_MS, as long as a session is held; a sign-in, a sign-out
    // or a new start-up ends it.
    function loadCatalog(news, assemblies) {
      const run = catalogRun;
      Promise.allSettled([news, assemblies]).then(([newsResult, assembliesResult]) => {
        if (run !== catalogRun) return;
        const failure = [newsResult, assembliesResult].find((result) => result.status === "rejected");
        const failureText = failure ? errorText(failure.reason, FIXED_TEXTS.catalogFailed) : null;
        set((state) => {
          const next = { catalogLoading: false, catalogError: failureText };
          if (newsResult.status === "fulfilled") next.news = Array.isArray(newsResult.value) ? newsResult.value : [];
          if (assembliesResult.status === "fulfilled") {
            const list = Array.isArray(assembliesResult.value) ? assembliesResult.value : [];
            const kept = list.find((assembly) => assembly.name === state.selectedProfile?.name);
            next.assemblies = list;
            next.selectedProfile = kept ?? firstAssembly(list);
          }
          return next;
        });
        if (failureText === null) {
          appendLine("[app] news and assemblies loaded");
          return;
        }
        appendLine(`[app] news and assemblies not loaded ${failureText}`);
        catalogTimer = setTimeout(() => {
          catalogTimer = null;
          if (run !== catalogRun || get().session === null) return;
          set({ catalogLoading: true });
          loadCatalog(api.getNews(), api.getAssemblies());
        }, CATALOG_RETRY_MS);
      });
    }

    async function bootstrap() {
      stopCatalog();
      set({ isBooting: true, error: null, progress: null, catalogLoading: true, catalogError: null });
      // Asked before the clearing below, which the launcher answers after it.
      const updateRestored = api.getLauncherProgress().then((report) => report?.stage === UPDATE_RESTORED_STAGE, () => false);
      await clearNativeProgress();
      // Answered before the clearing, so this waits for nothing more.
      const wasRestored = await updateRestored;
      const local = Promise.allSettled([api.restoreSession(), api.getSettings()]);
      loadCatalog(api.getNews(), api.getAssemblies());
      const loaded = await local;
      const [restored, settings] = loaded.map((result) => (result.status === "fulfilled" ? result.value : undefined));
      const failure = loaded.find((result) => result.status === "rejected");
      const failureText = failure ? errorText(failure.reason, FIXED_TEXTS.bootFailed) : null;
      // That notice goes before a load's failure, which the error field keeps.
      const restoredText = wasRestored ? translate(languageOf(settings), "notice.updateRestored") : null;
      const noticeText = restoredText ?? failureText;
      set({
        session: restored?.session ?? null,
        profile: restored?.profile ?? null,
        lastCredentials: null,
        settings: settings ?? null,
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
      stopCatalog();
      set({
        session: result.session,
        profile: result.profile,
        lastCredentials: { login: payload.login, password: payload.password },
        settings,
        news,
        assemblies,
        selectedProfile: firstAssembly(assemblies),
        catalogLoading: false,
        catalogError: null,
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

    // A sign-out waits for the launch to end: it would take away the
    // session (and the files' owner) from an install or start under way.
    async function logout() {
      if (get().isLaunching) {
        appendLine("[auth] logout refused while a launch runs");
        throw new Error(FIXED_TEXTS.logoutWhileLaunching);
      }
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

    // A link the host could not hand to a browser (none is there, its
    // opener failed) shows its address, for the player to copy.
    async function openLink(address) {
      try {
        await api.openExternal(address);
      } catch (reason) {
        const text = errorText(reason, "");
        appendLine(`[link] not opened ${address}${text !== "" ? ` ${text}` : ""}`);
        const notice = {
          type: "error",
          message: translate(languageOf(get().settings), "notice.linkNotOpened"),
          address,
        };
        setTimeout(() => set((state) => (state.notice === notice ? { notice: null } : state)), LINK_NOTICE_MS);
        set({ notice });
      }
    }

    // A failed launch or update leaves its card for FAILED_PROGRESS_MS,
    // marked as failed at the place it had reached, then clears it (unless
    // another record has replaced it meanwhile).
    const failedProgress = (progress) => {
      if (!progress) return null;
      const failed = { ...progress, failed: true };
      setTimeout(() => set((state) => (state.progress === failed ? { progress: null } : state)), FAILED_PROGRESS_MS);
      return failed;
    };

    async function launchSelectedProfile() {
      const { selectedProfile: profile, settings, session, lastCredentials } = get();
      const language = languageOf(settings);
      if (!profile || !settings || !session) {
        set(notify("error", translate(language, "notice.launchMissingSession")));
        return;
      }
      set({
        isLaunching: true,
        launchPhase: "install",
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
        set((state) => ({ launchPhase: "launch", progress: onPlayBar(state, installed) }));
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
        set((state) => ({
          isLaunching: false,
          launchPhase: null,
          progress: failedProgress(state.progress),
          ...notify("error", text),
        }));
        throw new Error(text);
      }
      set({
        isLaunching: false,
        launchPhase: null,
        progress: { stage: "launch", percent: 100, detail: translate(language, "progress.minecraftLaunching") },
        ...notify("success", translate(language, "notice.minecraftStarted")),
      });
      appendLine("[launch] minecraft process started");
      setTimeout(() => {
        clearNativeProgress();
        set({ progress: null });
      }, LAUNCHED_PROGRESS_MS);
    }

    // A report of the play, placed on the play's bar: it never goes back
    // within one launch (an older poll answer, a retry's report, the launch's
    // first reports after the installation's last).
    function onPlayBar(state, record) {
      const percent = playPercent(state.launchPhase, record);
      const reached = state.progress && !state.progress.failed ? state.progress.percent : 0;
      return { ...record, percent: Math.max(percent, reached) };
    }

    // Reports of a launch are taken while this page's launch runs, those of
    // an update while its install runs: a report that comes after its work
    // has ended (a late event, a poll answered late) would put a card back
    // that nothing clears.
    function handleLauncherProgress(record) {
      const line = stampDebugLine(progressDebugLine(record));
      set((state) => {
        const debugLines = [...state.debugLines, line].slice(-MAX_DEBUG_LINES);
        if (record?.stage === "update") return state.isUpdating ? { progress: record, debugLines } : { debugLines };
        if (!state.isLaunching) return { debugLines };
        return { progress: onPlayBar(state, record), debugLines };
      });
    }

    // The update panel's install: its reports are shown from its start; a
    // failure ends its card as a failed launch does. The install's answer can
    // come before its last reports, so a failure takes the card from the
    // host's latest report (the page's own when the host has none).
    const beginUpdate = () => set({ isUpdating: true });
    const endUpdate = async (failed) => {
      if (!failed) {
        set({ isUpdating: false });
        return;
      }
      const latest = await api.getLauncherProgress().then(
        (record) => record,
        () => null,
      );
      set((state) => {
        const last = latest?.stage === "update" ? latest : state.progress?.stage === "update" ? state.progress : null;
        return { isUpdating: false, ...(last ? { progress: failedProgress(last) } : {}) };
      });
    };

    return {
      ...INITIAL_FIELDS,
      selectProfile: (selectedProfile) => set({ selectedProfile }),
      setGameRunning: (gameRunning) => set({ gameRunning }),
      // One change of the state: the record and its debug line together.
      handleLauncherProgress,
      beginUpdate,
      endUpdate,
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
      openLink,
    };
  });
}
