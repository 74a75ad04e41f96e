// The sign-in and registration screen: one card with the two forms beside
// the artwork, the window's own top bar, and the code dialog that a sign-in
// opens when the account asks for its second factor.
import { ChevronRight } from "lucide-react";
import { useState } from "react";
import { logo, signInArtwork } from "../assets/images.js";
import { FIXED_TEXTS, normalizeLanguage, translate } from "../i18n/texts.js";
import { useLauncherContext } from "../LauncherContext.js";
import { errorText } from "../store/launcherStore.js";
import { fieldMarks, isTotpPrompt } from "./auth/authRules.js";
import { TotpDialog } from "./auth/TotpDialog.jsx";
import { DRAG_REGION, titleBarPress, WindowButtons } from "./windowChrome.jsx";

const EMPTY_LOGIN = Object.freeze({ login: "", password: "", remember: true });
const EMPTY_REGISTER = Object.freeze({ login: "", email: "", password: "", confirmPassword: "" });

// The fields of the two forms: the form record's member, the input type, the
// placeholder's key and the field mark that applies.
const LOGIN_FIELDS = [
  { member: "login", type: "text", placeholder: "auth.loginPlaceholder", mark: "login" },
  { member: "password", type: "password", placeholder: "auth.passwordPlaceholder", mark: "password" },
];
const REGISTER_FIELDS = [
  { member: "login", type: "text", placeholder: "auth.registerLoginPlaceholder", mark: "login" },
  { member: "email", type: "email", placeholder: "auth.registerEmailPlaceholder", mark: "email" },
  { member: "password", type: "password", placeholder: "auth.registerPasswordPlaceholder", mark: "password" },
  { member: "confirmPassword", type: "password", placeholder: "auth.registerConfirmPlaceholder", mark: "password" },
];

// One of the two forms: its fields (each holds exactly what its input
// holds), the submit button and the button to the other mode.
function AuthForm({ className, fields, form, setForm, marks, t, busy, submitKeys, onSubmit, secondaryKey, onSecondary }) {
  return (
    <form className={className} onSubmit={onSubmit}>
      {fields.map(({ member, type, placeholder, mark }) => (
        <input
          key={member}
          type={type}
          className={marks[mark] ? "invalid-input" : undefined}
          placeholder={t(placeholder)}
          value={form[member]}
          onChange={(event) => {
            const value = event.target.value;
            setForm((current) => ({ ...current, [member]: value }));
          }}
        />
      ))}
      <button type="submit" className="auth-dialog-submit" disabled={busy}>
        {t(busy ? submitKeys.loading : submitKeys.idle)} <ChevronRight size={26} />
      </button>
      <button type="button" className="reference-secondary-button auth-dialog-secondary" onClick={onSecondary}>
        {t(secondaryKey)}
      </button>
    </form>
  );
}

export function AuthScreen() {
  const { api, useStore } = useLauncherContext();
  const { isAuthLoading, error, settings, login, register } = useStore();
  const t = (key) => translate(normalizeLanguage(settings?.language), key);
  const [authMode, setAuthMode] = useState("login");
  const [loginForm, setLoginForm] = useState(EMPTY_LOGIN);
  const [registerForm, setRegisterForm] = useState(EMPTY_REGISTER);
  const [totpOpen, setTotpOpen] = useState(false);
  const [totpInput, setTotpInput] = useState("");
  const [pendingCredentials, setPendingCredentials] = useState(null);
  // Why the last code was not accepted: shown in the dialog itself, since a
  // reply that reads as a second-factor text shows no notice.
  const [totpRefusal, setTotpRefusal] = useState(null);
  const marks = fieldMarks(error);

  const closeTotp = () => {
    setTotpOpen(false);
    setPendingCredentials(null);
    setTotpInput("");
    setTotpRefusal(null);
  };

  const signIn = async (event) => {
    event.preventDefault();
    const sent = { login: loginForm.login, password: loginForm.password, remember: loginForm.remember };
    try {
      await login(sent);
    } catch (reason) {
      if (isTotpPrompt(errorText(reason, t("auth.errorFallback")))) {
        setPendingCredentials(sent);
        setTotpInput("");
        setTotpRefusal(null);
        setTotpOpen(true);
      }
    }
  };

  const confirmTotp = async () => {
    setTotpRefusal(null);
    try {
      await login({ ...pendingCredentials, totpCode: totpInput });
    } catch (reason) {
      setTotpRefusal(errorText(reason, t("auth.errorFallback")));
      return;
    }
    closeTotp();
  };

  const submitRegistration = (event) => {
    event.preventDefault();
    register({ ...registerForm });
  };

  const registering = authMode === "register";
  return (
    <section className="reference-shell auth-reference-shell">
      <div className="reference-frame">
        <div className="reference-frame-inner auth-frame-inner">
          <header className="reference-topbar" onMouseDown={titleBarPress(api)}>
            <div className="reference-brand reference-brand-dimmed auth-topbar-brand" {...DRAG_REGION} />
            <div className="reference-header-spacer" {...DRAG_REGION} />
            <div className="reference-window-actions">
              <WindowButtons api={api} />
            </div>
          </header>
          <div className="auth-scene-overlay">
            <div className="auth-split-stage page-transition">
              <div className="auth-illustration-panel">
                <img className="auth-main-artwork" src={signInArtwork} alt={t("auth.artworkAlt")} />
              </div>
              <div className={`auth-dialog-card${registering ? " register-mode" : ""}`}>
                <div className="auth-dialog-head">
                  <img className="auth-dialog-logo" src={logo} alt={FIXED_TEXTS.product} />
                </div>
                <div className="auth-dialog-mode-row">
                  <button
                    type="button"
                    className={`auth-dialog-mode-button${registering ? "" : " active"}`}
                    onClick={() => setAuthMode("login")}
                  >
                    {t("auth.loginTab")}
                  </button>
                  <button
                    type="button"
                    className={`auth-dialog-mode-button${registering ? " active" : ""}`}
                    onClick={() => setAuthMode("register")}
                  >
                    {t("auth.registerTab")}
                  </button>
                </div>
                {registering ? (
                  <AuthForm
                    className="auth-dialog-form register-form"
                    fields={REGISTER_FIELDS}
                    form={registerForm}
                    setForm={setRegisterForm}
                    marks={marks}
                    t={t}
                    busy={isAuthLoading}
                    submitKeys={{ idle: "auth.registerSubmit", loading: "auth.registerLoading" }}
                    onSubmit={submitRegistration}
                    secondaryKey="auth.haveAccount"
                    onSecondary={() => setAuthMode("login")}
                  />
                ) : (
                  <AuthForm
                    className="auth-dialog-form"
                    fields={LOGIN_FIELDS}
                    form={loginForm}
                    setForm={setLoginForm}
                    marks={marks}
                    t={t}
                    busy={isAuthLoading}
                    submitKeys={{ idle: "auth.loginSubmit", loading: "auth.loginLoading" }}
                    onSubmit={signIn}
                    secondaryKey="auth.goRegister"
                    onSecondary={() => setAuthMode("register")}
                  />
                )}
              </div>
            </div>
          </div>
          {totpOpen && (
            <TotpDialog
              t={t}
              code={totpInput}
              onCode={setTotpInput}
              refusal={totpRefusal}
              canConfirm={!isAuthLoading && totpInput.length === 6 && pendingCredentials !== null}
              onConfirm={confirmTotp}
              onClose={closeTotp}
            />
          )}
        </div>
      </div>
    </section>
  );
}
