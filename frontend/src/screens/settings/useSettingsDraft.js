// The settings page's state that the main screen keeps: the draft record
// and the folder field (both following every new stored record), the tab and
// the hidden debug tab, and the memory ceiling detected once per mounting.
import { useCallback, useEffect, useState } from "react";
import { ceilingFromMemory, DEFAULT_CEILING_MB } from "./memorySlider.js";

export const DEBUG_TAB_KEY = "d";

const folderOf = (settings) => settings?.gameDirectory ?? "";

export function useSettingsDraft(api, settings) {
  const [syncedSettings, setSyncedSettings] = useState(settings);
  const [draftSettings, setDraftSettings] = useState(settings);
  const [draftGameDirectory, setDraftGameDirectory] = useState(() => folderOf(settings));
  const [tabs, setTabs] = useState({ settingsTab: "system", debugTabVisible: false });
  const [memoryCeilingMb, setMemoryCeilingMb] = useState(DEFAULT_CEILING_MB);

  // A new stored record replaces the draft and the folder field.
  if (syncedSettings !== settings) {
    setSyncedSettings(settings);
    setDraftSettings(settings);
    setDraftGameDirectory(folderOf(settings));
  }

  useEffect(() => {
    api.getSystemMemoryMb().then(
      (answer) => setMemoryCeilingMb((current) => ceilingFromMemory(answer, current)),
      () => setMemoryCeilingMb(DEFAULT_CEILING_MB),
    );
  }, [api]);

  const editDraft = (change) => setDraftSettings((draft) => ({ ...draft, ...change }));
  const restore = () => {
    setDraftSettings(settings);
    setDraftGameDirectory(folderOf(settings));
  };
  const resetTabs = useCallback(
    () =>
      setTabs((current) =>
        current.settingsTab === "system" && !current.debugTabVisible
          ? current
          : { settingsTab: "system", debugTabVisible: false },
      ),
    [],
  );
  const setSettingsTab = (settingsTab) => setTabs((current) => ({ ...current, settingsTab }));
  const toggleDebugTab = useCallback(
    () =>
      setTabs(({ settingsTab, debugTabVisible }) =>
        debugTabVisible
          ? { debugTabVisible: false, settingsTab: settingsTab === "debug" ? "system" : settingsTab }
          : { debugTabVisible: true, settingsTab: "debug" },
      ),
    [],
  );

  return {
    draftSettings,
    setDraftSettings,
    editDraft,
    draftGameDirectory,
    setDraftGameDirectory,
    restore,
    ...tabs,
    setSettingsTab,
    resetTabs,
    toggleDebugTab,
    memoryCeilingMb,
  };
}

const IGNORED_TARGETS = "input, textarea, select, button";

// Whether a key-down toggles the debug tab: the letter alone (Shift allowed),
// not typed into a field or pressed on a button.
export function isDebugTabKey(event) {
  if (String(event.key ?? "").toLowerCase() !== DEBUG_TAB_KEY) return false;
  if (event.ctrlKey || event.altKey || event.metaKey) return false;
  return !(event.target instanceof Element && event.target.closest(IGNORED_TARGETS) !== null);
}

// The window's key listener while the settings page shows.
export function useDebugTabKey(active, toggle) {
  useEffect(() => {
    if (!active) return undefined;
    const onKeyDown = (event) => {
      if (!isDebugTabKey(event)) return;
      event.preventDefault();
      toggle();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [active, toggle]);
}
