// The second-factor dialog over the whole sign-in frame: a six-digit code,
// Confirm, and two ways to close it; under the code, why the last code was
// not accepted. It has no keyboard handling, and a click on its backdrop
// does nothing.
import { X } from "lucide-react";
import { totpDigits } from "./authRules.js";

export function TotpDialog({ t, code, onCode, refusal = null, canConfirm, onConfirm, onClose }) {
  return (
    <div className="totp-modal-backdrop">
      <div className="totp-reference-card">
        <div className="auth-dialog-head compact-head">
          <h2>{t("auth.totpTitle")}</h2>
          <button type="button" className="auth-dialog-close" onClick={onClose}>
            <X size={18} />
          </button>
        </div>
        <div className="auth-dialog-helper totp-helper">{t("auth.totpHelper")}</div>
        <p className="totp-reference-copy">{t("auth.totpCopy")}</p>
        <input
          type="text"
          className="totp-reference-input"
          inputMode="numeric"
          placeholder="000000"
          maxLength={6}
          value={code}
          onChange={(event) => onCode(totpDigits(event.target.value))}
        />
        {refusal !== null && (
          <div className="totp-refusal" role="alert">
            {t("auth.totpRejected")} {refusal}
          </div>
        )}
        <div className="totp-reference-actions">
          <button type="button" className="reference-secondary-button totp-action-button" onClick={onClose}>
            {t("auth.cancel")}
          </button>
          <button
            type="button"
            className="reference-secondary-button totp-action-button"
            disabled={!canConfirm}
            onClick={onConfirm}
          >
            {t("auth.confirm")}
          </button>
        </div>
      </div>
    </div>
  );
}
