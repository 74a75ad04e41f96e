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

const marked = (on) => (on ? "invalid-input" : undefined);

// One input whose value is a member of a form record.
function Field({ type = "text", form, setForm, member, placeholder, invalid }) {
  return (
    <input
      type={type}
      className={marked(invalid)}
      placeholder={placeholder}
      value={form[member]}
      onChange={(event) => {
        const value = event.target.value;
        setForm((current) => ({ ...current, [member]: value }));
      }}
    />
  );
}

function SubmitButton({ busy, label, loadingLabel }) {
  return (
    <button type="submit" className="auth-dialog-submit" disabled={busy}>
      {busy ? loadingLabel : label} <ChevronRight size={26} />
    </button>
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
  const marks = fieldMarks(error);

  const closeTotp = () => {
    setTotpOpen(false);
    setPendingCredentials(null);
    setTotpInput("");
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
        setTotpOpen(true);
      }
    }
  };

  const confirmTotp = async () => {
    try {
      await login({ ...pendingCredentials, totpCode: totpInput });
    } catch {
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
                  <form className="auth-dialog-form register-form" onSubmit={submitRegistration}>
                    <Field
                      form={registerForm}
                      setForm={setRegisterForm}
                      member="login"
                      placeholder={t("auth.registerLoginPlaceholder")}
                      invalid={marks.login}
                    />
                    <Field
                      type="email"
                      form={registerForm}
                      setForm={setRegisterForm}
                      member="email"
                      placeholder={t("auth.registerEmailPlaceholder")}
                      invalid={marks.email}
                    />
                    <Field
                      type="password"
                      form={registerForm}
                      setForm={setRegisterForm}
                      member="password"
                      placeholder={t("auth.registerPasswordPlaceholder")}
                      invalid={marks.password}
                    />
                    <Field
                      type="password"
                      form={registerForm}
                      setForm={setRegisterForm}
                      member="confirmPassword"
                      placeholder={t("auth.registerConfirmPlaceholder")}
                      invalid={marks.password}
                    />
                    <SubmitButton
                      busy={isAuthLoading}
                      label={t("auth.registerSubmit")}
                      loadingLabel={t("auth.registerLoading")}
                    />
                    <button
                      type="button"
                      className="reference-secondary-button auth-dialog-secondary"
                      onClick={() => setAuthMode("login")}
                    >
                      {t("auth.haveAccount")}
                    </button>
                  </form>
                ) : (
                  <form className="auth-dialog-form" onSubmit={signIn}>
                    <Field
                      form={loginForm}
                      setForm={setLoginForm}
                      member="login"
                      placeholder={t("auth.loginPlaceholder")}
                      invalid={marks.login}
                    />
                    <Field
                      type="password"
                      form={loginForm}
                      setForm={setLoginForm}
                      member="password"
                      placeholder={t("auth.passwordPlaceholder")}
                      invalid={marks.password}
                    />
                    <SubmitButton busy={isAuthLoading} label={t("auth.loginSubmit")} loadingLabel={t("auth.loginLoading")} />
                    <button
                      type="button"
                      className="reference-secondary-button auth-dialog-secondary"
                      onClick={() => setAuthMode("register")}
                    >
                      {t("auth.goRegister")}
                    </button>
                  </form>
                )}
              </div>
            </div>
          </div>
          {totpOpen && (
            <TotpDialog
              t={t}
              code={totpInput}
              onCode={setTotpInput}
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
