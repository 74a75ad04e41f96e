// The optional mods of the selected assembly as the main screen keeps them:
// loaded on every entry to the mods page (and while it shows, when the
// assembly or the language changes), toggled locally, saved on request.
import { useCallback, useEffect, useRef, useState } from "react";
import { translate } from "../../i18n/texts.js";
import { messageOf } from "../../store/launcherStore.js";

export function useOptionalMods(api, { activePage, selectedProfile, language }) {
  const [optionalMods, setOptionalMods] = useState([]);
  const [selectedModIds, setSelectedModIds] = useState(() => new Set());
  const [modsLoading, setModsLoading] = useState(false);
  const [modsError, setModsError] = useState(null);
  const [modsMessage, setModsMessage] = useState(null);
  // The assembly of the latest load: a late reply for another assembly is
  // dropped, so that its list can never be saved under this one's key.
  const latestLoad = useRef(null);

  useEffect(() => {
    if (activePage !== "mods" || !selectedProfile) return;
    const assembly = selectedProfile.name;
    latestLoad.current = assembly;
    const current = () => latestLoad.current === assembly;
    const loadError = translate(language, "main.mods.loadError");
    setModsLoading(true);
    setModsError(null);
    setModsMessage(null);
    api.getOptionalMods(selectedProfile).then(
      (view) => {
        if (!current()) return;
        setOptionalMods(Array.isArray(view?.mods) ? view.mods : []);
        setSelectedModIds(new Set(Array.isArray(view?.selected) ? view.selected : []));
        setModsLoading(false);
      },
      (reason) => {
        if (!current()) return;
        setModsError(messageOf(reason, loadError));
        setOptionalMods([]);
        setSelectedModIds(new Set());
        setModsLoading(false);
      },
    );
  }, [api, activePage, selectedProfile, language]);

  const toggleMod = useCallback((id) => {
    setSelectedModIds((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  }, []);

  const saveMods = () => {
    if (!selectedProfile) return;
    const saved = translate(language, "main.mods.saved");
    const saveError = translate(language, "main.mods.saveError");
    setModsMessage(null);
    api.saveOptionalMods(selectedProfile, [...selectedModIds]).then(
      () => setModsMessage(saved),
      (reason) => setModsMessage(messageOf(reason, saveError)),
    );
  };

  return { optionalMods, selectedModIds, modsLoading, modsError, modsMessage, toggleMod, saveMods };
}
