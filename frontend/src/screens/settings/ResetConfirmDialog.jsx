// The question before an assembly reset: what is deleted, named by the
// assembly, with Cancel focused so that Enter keeps everything. Escape and a
// click on the backdrop cancel as well.
import { useEffect, useRef } from "react";

export function ResetConfirmDialog({ t, assemblyName, onConfirm, onCancel }) {
  const cancelButton = useRef(null);
  useEffect(() => {
    cancelButton.current?.focus();
    const onKeyDown = (event) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      onCancel();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [onCancel]);
  return (
    <div className="confirm-modal-backdrop" onClick={(event) => event.target === event.currentTarget && onCancel()}>
      <div className="confirm-modal-card" role="alertdialog" aria-modal="true" aria-labelledby="reset-confirm-title">
        <h2 id="reset-confirm-title">{t("main.reset.confirmTitle")}</h2>
        <strong className="confirm-modal-subject">{assemblyName}</strong>
        <p>{t("main.reset.confirmBody")}</p>
        <div className="confirm-modal-actions">
          <button ref={cancelButton} type="button" className="reference-secondary-button confirm-cancel" onClick={onCancel}>
            {t("common.cancel")}
          </button>
          <button type="button" className="reference-secondary-button confirm-danger" onClick={onConfirm}>
            {t("main.reset.button")}
          </button>
        </div>
      </div>
    </div>
  );
}
