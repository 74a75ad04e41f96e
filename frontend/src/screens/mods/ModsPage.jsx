// The optional mods page: the mods that the selected assembly offers, ticked
// or not, and the button that stores the choice for the next installation.
import { BackHeader } from "../BackHeader.jsx";
import { FIXED_TEXTS } from "../../i18n/texts.js";
import { cssImageUrl } from "../cssImage.js";

function ModCard({ mod, selected, t, onToggle }) {
  const image = cssImageUrl(mod.imageUrl);
  return (
    <label
      className={`premium-mod-card${selected ? " selected" : ""}`}
      style={image !== null ? { backgroundImage: image } : undefined}
    >
      <input type="checkbox" checked={selected} onChange={() => onToggle(mod.id)} />
      <div className="premium-mod-card-head">
        <strong>{mod.title}</strong>
        <span>{mod.category ?? t("main.mods.categoryFallback")}</span>
      </div>
      <p>{mod.description ?? t("main.mods.descFallback")}</p>
    </label>
  );
}

function ModsGrid({ mods, t }) {
  if (mods.modsLoading) return <div className="premium-mod-placeholder">{t("main.mods.loading")}</div>;
  if (mods.modsError !== null) return <div className="premium-mod-placeholder error">{mods.modsError}</div>;
  if (mods.optionalMods.length === 0) return <div className="premium-mod-placeholder">{t("main.mods.empty")}</div>;
  return mods.optionalMods.map((mod) => (
    <ModCard key={mod.id} mod={mod} selected={mods.selectedModIds.has(mod.id)} t={t} onToggle={mods.toggleMod} />
  ));
}

export function ModsPage({ t, selectedProfile, mods, onBack }) {
  // A save after a failed load would send an empty list and wipe the stored
  // choice, so the button waits for a load that worked.
  const saveDisabled = !selectedProfile || mods.modsLoading || mods.modsError !== null;
  return (
    <section className="overlay-page-shell page-transition">
      <BackHeader label={t("main.backToLauncher")} onBack={onBack} />
      <div className="overlay-page-card premium-mods-layout premium-mods-page">
        <div className="premium-mods-hero">
          <div>
            <div className="micro-label">{t("main.mods.title")}</div>
            <h2>{t("main.mods.heroTitle")}</h2>
            <p>{t("main.mods.heroText")}</p>
          </div>
          <div className="premium-mods-hero-badge">
            <span>{t("main.mods.currentServer")}</span>
            <strong>{selectedProfile?.serverName ?? FIXED_TEXTS.product}</strong>
          </div>
        </div>
        <div className="premium-mods-grid">
          <ModsGrid mods={mods} t={t} />
        </div>
        <div className="premium-mods-footer">
          <button type="button" className="reference-secondary-button" disabled={saveDisabled} onClick={mods.saveMods}>
            {t("main.mods.saveSelection")}
          </button>
          {mods.modsMessage !== null && <span className="premium-mods-saved">{mods.modsMessage}</span>}
        </div>
      </div>
    </section>
  );
}
