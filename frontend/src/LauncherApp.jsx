// The page's root. In the debug window it shows the debug view and does
// nothing else; everywhere else it runs the launcher: start-up, progress
// polling during a launch, the native debug console and the Discord presence
// kept in line, and the splash, toasts and screen of the moment.
import { useEffect, useMemo, useRef, useState } from "react";
import { DebugConsoleView } from "./debug/DebugConsoleView.jsx";
import { keepSubscription } from "./frame/keepSubscription.js";
import { afterPaint, batchPerFrame, latestPerFrame } from "./frame/perFrame.js";
import { firstScreenPainted } from "./frame/firstScreen.js";
import { NoticeStack } from "./frame/NoticeStack.jsx";
import { presencePayload } from "./frame/presence.js";
import { normalizeLanguage, translate } from "./i18n/texts.js";
import { useLauncherContext } from "./LauncherContext.js";
import { AuthScreen } from "./screens/AuthScreen.jsx";
import { MainScreen } from "./screens/MainScreen.jsx";
import { MAX_DEBUG_LINES } from "./store/launcherStore.js";

export const PROGRESS_POLL_MS = 250;

const ignore = () => {};

export function LauncherApp() {
  const { api } = useLauncherContext();
  const [isDebugWindow] = useState(() => api.getCurrentWindowLabel() === api.DEBUG_CONSOLE_WINDOW_LABEL);
  return isDebugWindow ? <DebugConsoleView /> : <LauncherFrame />;
}

function LauncherFrame() {
  const { api, useStore } = useLauncherContext();
  const state = useStore();
  const [currentPage, setCurrentPage] = useState("main");
  const language = normalizeLanguage(state.settings?.language);
  const {
    gameRunning,
    setGameRunning,
    appendDebugLines,
    bootstrap,
    handleLauncherProgress,
    clearProgress,
    selectProfile,
    saveSettings,
    resetAssembly,
    launchSelectedProfile,
    logout,
    openLink,
    beginUpdate,
    endUpdate,
  } = state;

  // Start-up.
  useEffect(() => {
    bootstrap();
  }, [bootstrap]);

  // The entry page itself holds the splash, so that the window paints it
  // before the script has run; the screen of the moment replaces it as soon
  // as the session and the settings are read. Once that screen has been
  // painted, the host may make its other windows.
  const { isBooting } = state;
  const firstScreenShown = useRef(false);
  useEffect(() => {
    if (isBooting || firstScreenShown.current) return undefined;
    firstScreenShown.current = true;
    return afterPaint(firstScreenPainted);
  }, [isBooting]);

  // Progress events: the latest record of each animation frame is taken.
  const progressEvents = useRef(null);
  // Whether the last game-state event of the current launch said the game ended.
  const gameEndedThisLaunch = useRef(false);
  useEffect(() => {
    console.info("[launcher.ui] subscribing to launcher progress events");
    const latest = latestPerFrame((payload) => {
      console.info("[launcher.ui] progress event", payload);
      handleLauncherProgress(payload);
    });
    progressEvents.current = latest;
    const stop = keepSubscription(api.onLauncherProgress, latest.push, () =>
      console.info("[launcher.ui] launcher progress events subscribed"),
    );
    return () => {
      progressEvents.current = null;
      latest.stop();
      clearProgress();
      console.info("[launcher.ui] unsubscribing from launcher progress events");
      stop();
    };
  }, [api, handleLauncherProgress, clearProgress]);

  // Native log lines, gathered per animation frame.
  useEffect(() => {
    const lines = batchPerFrame(appendDebugLines, MAX_DEBUG_LINES);
    const stop = keepSubscription(api.onLauncherLog, (line) => {
      if (typeof line === "string") lines.push(line);
    });
    return () => {
      lines.stop();
      stop();
    };
  }, [api, appendDebugLines]);

  // The game's running state.
  useEffect(
    () =>
      keepSubscription(api.onMinecraftRuntimeState, (running) => {
        // A progress record sent before the state is taken before it.
        progressEvents.current?.flush();
        gameEndedThisLaunch.current = running !== true;
        setGameRunning(running === true);
      }),
    [api, setGameRunning],
  );

  // Progress polling while a launch runs; answers that arrive after it stops are dropped.
  const { isLaunching } = state;
  useEffect(() => {
    if (!isLaunching) return undefined;
    let polling = true;
    const poll = () => {
      api.getLauncherProgress().then(
        (progress) => {
          if (polling && progress !== null && progress !== undefined) handleLauncherProgress(progress);
        },
        (reason) => {
          if (polling) console.error("[launcher.ui] getLauncherProgress error", reason);
        },
      );
    };
    poll();
    const timer = setInterval(poll, PROGRESS_POLL_MS);
    return () => {
      polling = false;
      clearInterval(timer);
    };
  }, [api, isLaunching, handleLauncherProgress]);

  // The game runs once a launch reports its last stage at 100 %, unless the
  // game already said it ended: a short game can end before its launch
  // answers, and the late 100 % must not mark it running for good.
  const { progress } = state;
  useEffect(() => {
    if (isLaunching) gameEndedThisLaunch.current = false;
  }, [isLaunching]);
  useEffect(() => {
    if (progress?.stage === "launch" && progress.percent >= 100 && !gameEndedThisLaunch.current) setGameRunning(true);
  }, [progress, setGameRunning]);

  // The native debug console follows every settings record the store gets.
  const { settings } = state;
  useEffect(() => {
    if (!settings) return;
    if (settings.debugConsoleEnabled) {
      api.openDebugTerminal().catch((reason) => console.error("[launcher.ui] debug window sync error", reason));
    } else {
      api.closeDebugTerminal().catch(ignore);
    }
  }, [api, settings]);

  // The debug view's picture of this window, while the debug console is on.
  const { debugLines } = state;
  const selectedName = state.selectedProfile?.name ?? null;
  const debugConsoleEnabled = settings?.debugConsoleEnabled === true;
  useEffect(() => {
    if (!debugConsoleEnabled) return;
    api
      .syncDebugConsole({ lines: debugLines, language, selectedProfileName: selectedName, isLaunching })
      .catch((reason) => console.error("[launcher.ui] debug console payload sync error", reason));
  }, [api, debugLines, isLaunching, language, selectedName, debugConsoleEnabled]);

  // Discord presence; the profile and the selection are read, not watched.
  const { session } = state;
  useEffect(() => {
    const { profile, selectedProfile } = state;
    const payload = presencePayload({
      gameRunning,
      session,
      isLaunching,
      currentPage,
      profile,
      selectedProfile,
      language,
    });
    if (payload === null) return;
    api
      .updateDiscordActivity(payload)
      .catch((reason) => console.error("[launcher.ui] discord activity sync error", reason));
  }, [api, currentPage, isLaunching, language, gameRunning, session]);

  // The screen's actions run without being awaited; their failures show as notices.
  const screenActions = useMemo(
    () => ({
      onSaveSettings: (record) => saveSettings(record).catch(ignore),
      onResetAssembly: (assembly, gameDirectory) => resetAssembly(assembly, gameDirectory).catch(ignore),
      onLaunch: () => launchSelectedProfile().catch(ignore),
      onLogout: () => logout().catch(ignore),
    }),
    [saveSettings, resetAssembly, launchSelectedProfile, logout],
  );

  if (isBooting) {
    return (
      <main className="app-frame boot-frame">
        <div className="splash">{translate(language, "app.booting")}</div>
      </main>
    );
  }
  return (
    <main className="app-frame">
      <div className="window-body window-body-full">
        {(state.progress || state.notice) && (
          <NoticeStack
            progress={state.progress}
            notice={state.notice}
            language={language}
            atHome={Boolean(session) && currentPage === "main"}
          />
        )}
        {session ? (
          <MainScreen
            profile={state.profile}
            selectedProfile={state.selectedProfile}
            assemblies={state.assemblies}
            news={state.news}
            settings={settings}
            isLaunching={isLaunching}
            launchPhase={state.launchPhase}
            catalogLoading={state.catalogLoading}
            catalogError={state.catalogError}
            onPageChange={setCurrentPage}
            onSelectProfile={selectProfile}
            onOpenLink={openLink}
            onUpdateStart={beginUpdate}
            onUpdateEnd={endUpdate}
            {...screenActions}
          />
        ) : (
          <AuthScreen />
        )}
      </div>
    </main>
  );
}
