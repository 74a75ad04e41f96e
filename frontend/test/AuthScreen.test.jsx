import { describe, expect, it, vi } from "vitest";
import { fieldMarks, isTotpPrompt, totpDigits } from "../src/screens/auth/authRules.js";
import { startsWindowDrag } from "../src/screens/windowChrome.jsx";
import { PROFILE, SESSION, SETTINGS } from "./fakeApi.js";
import { click, mouseDown, screenSuite, startedPage, submit, texts, typeInto } from "./screens.jsx";

let fake;
let page;

screenSuite();

async function signInScreen(settings = SETTINGS) {
  ({ fake, page } = await startedPage({ session: null, profile: null, settings }));
  fake.clear();
}

const find = (selector) => page.find(selector);
const loginForm = () => find("form.auth-dialog-form:not(.register-form)");
const registerForm = () => find("form.auth-dialog-form.register-form");
const inputs = (form) => [...form.querySelectorAll("input")];
const dialog = () => find(".totp-modal-backdrop > .totp-reference-card");
const codeField = () => find(".totp-reference-input");
const [cancelButton, confirmButton] = [0, 1].map((i) => () => find(".totp-reference-actions").children[i]);
const marksOf = (form) => inputs(form).map((input) => input.className);
const notice = () => page.store.getState().notice;

async function fillLogin(login, password) {
  const [loginField, passwordField] = inputs(loginForm());
  await typeInto(loginField, login);
  await typeInto(passwordField, password);
}

// Sends the sign-in form and answers its `login` call with a refusal.
async function failedSignIn(text) {
  await submit(loginForm());
  await page.settle(() => fake.reject("login", text));
}

describe("the sign-in screen's structure", () => {
  it("draws the shell, the top bar with the window buttons, the artwork and the card in sign-in mode", async () => {
    await signInScreen();
    const frameInner = find(
      "section.reference-shell.auth-reference-shell > .reference-frame > .reference-frame-inner.auth-frame-inner",
    );
    expect(frameInner).not.toBeNull();
    const bar = frameInner.querySelector(":scope > header.reference-topbar");
    expect([...bar.children].map((c) => c.className)).toStrictEqual([
      "reference-brand reference-brand-dimmed auth-topbar-brand",
      "reference-header-spacer",
      "reference-window-actions",
    ]);
    expect(bar.children[0].hasAttribute("data-drag-region")).toBe(true);
    expect(bar.children[1].hasAttribute("data-drag-region")).toBe(true);
    expect(texts(bar, ".reference-window-button")).toStrictEqual(["", ""]);
    expect([...bar.querySelectorAll("button")].map((b) => b.className)).toStrictEqual([
      "reference-window-button",
      "reference-window-button close",
    ]);
    const stage = frameInner.querySelector(".auth-scene-overlay > .auth-split-stage.page-transition");
    const artwork = stage.querySelector(".auth-illustration-panel > img.auth-main-artwork");
    expect(artwork.getAttribute("alt")).toBe("Tessary artwork");
    const card = stage.querySelector(".auth-dialog-card");
    expect(card.className).toBe("auth-dialog-card");
    expect(card.querySelector(".auth-dialog-head > img.auth-dialog-logo").getAttribute("alt")).toBe("Tessary");
    expect([...card.querySelectorAll(".auth-dialog-mode-button")].map((b) => [b.className, b.textContent])).toStrictEqual([
      ["auth-dialog-mode-button active", "Sign in"],
      ["auth-dialog-mode-button", "Register"],
    ]);
    const form = loginForm();
    expect(inputs(form).map((i) => [i.type, i.placeholder, i.name, i.autocomplete, i.required, i.maxLength])).toStrictEqual([
      ["text", "Login", "", "", false, -1],
      ["password", "Password", "", "", false, -1],
    ]);
    expect(form.querySelector(".auth-dialog-submit").textContent).toBe("Sign in ");
    expect(form.querySelector(".reference-secondary-button.auth-dialog-secondary").textContent).toBe(
      "No account yet? Register",
    );
    expect(dialog()).toBeNull();
  });

  it("shows its texts in Russian after a failed start-up", async () => {
    ({ fake, page } = await startedPage({ session: null, profile: null }));
    await page.settle(() => page.store.setState({ settings: null }));
    expect(texts(find(".auth-dialog-mode-row"), "button")).toStrictEqual(["Вход", "Регистрация"]);
    expect(find(".auth-dialog-submit").textContent).toBe("Войти ");
  });

  it("switches modes without losing what either form holds", async () => {
    await signInScreen();
    await fillLogin("steve", "secret");
    await click(find(".auth-dialog-secondary"));
    expect(find(".auth-dialog-card").className).toBe("auth-dialog-card register-mode");
    const register = registerForm();
    expect(inputs(register).map((i) => [i.type, i.placeholder, i.value])).toStrictEqual([
      ["text", "Nickname", ""],
      ["email", "E-mail", ""],
      ["password", "Password", ""],
      ["password", "Repeat password", ""],
    ]);
    await typeInto(inputs(register)[0], "alex");
    await click(find(".auth-dialog-mode-button"));
    expect(inputs(loginForm()).map((i) => i.value)).toStrictEqual(["steve", "secret"]);
    await click(find(".auth-dialog-mode-button:nth-child(2)"));
    expect(inputs(registerForm())[0].value).toBe("alex");
    await click(find(".auth-dialog-secondary"));
    expect(loginForm()).not.toBeNull();
  });
});

describe("sending the forms", () => {
  it.each([
    ["both fields empty", "", "", { login: "", password: "", remember: true }],
    ["untrimmed values", "  Steve ", " p w ", { login: "  Steve ", password: " p w ", remember: true }],
  ])("sends the sign-in with %s, unchanged and remembered", async (_, login, password, payload) => {
    await signInScreen();
    await fillLogin(login, password);
    await submit(loginForm());
    expect(fake.pending("login").args).toStrictEqual([payload]);
    expect(find(".auth-dialog-submit").disabled).toBe(true);
    expect(find(".auth-dialog-submit").textContent).toBe("Signing in... ");
  });

  it("sends the registration as typed, differing passwords included, and stays in registration mode", async () => {
    await signInScreen();
    await click(find(".auth-dialog-mode-button:nth-child(2)"));
    const fields = inputs(registerForm());
    const typed = ["alex ", "alex@example.org", "one", "two"];
    for (const [i, text] of typed.entries()) await typeInto(fields[i], text);
    await submit(registerForm());
    expect(fake.pending("register").args).toStrictEqual([
      { login: "alex ", email: "alex@example.org", password: "one", confirmPassword: "two" },
    ]);
    expect(find(".register-form .auth-dialog-submit").textContent).toBe("Creating account... ");
    await page.settle(() => fake.resolve("register"));
    expect(notice()).toStrictEqual({ type: "success", message: "Registration completed successfully" });
    expect(inputs(registerForm()).map((i) => i.value)).toStrictEqual(typed);
    expect(find(".auth-dialog-card").className).toBe("auth-dialog-card register-mode");
  });

  it("starts no drag on its controls, and one from anywhere else on the top bar", async () => {
    await signInScreen();
    const bar = find(".reference-topbar");
    await mouseDown(find(".reference-window-button svg"));
    await mouseDown(find(".reference-window-button.close"));
    expect(fake.names()).toStrictEqual([]);
    await mouseDown(bar.querySelector(".reference-brand"));
    await mouseDown(bar);
    expect(fake.names()).toStrictEqual(["startWindowDrag", "startWindowDrag"]);
    await click(find(".reference-window-button"));
    await click(find(".reference-window-button.close"));
    expect(fake.names().slice(2)).toStrictEqual(["minimizeWindow", "closeWindow"]);
    // Their failures go unhandled and change nothing.
    await page.settle(() => {
      for (const name of ["startWindowDrag", "startWindowDrag", "minimizeWindow", "closeWindow"]) fake.reject(name, "no");
    });
    expect(find(".auth-dialog-card")).not.toBeNull();
  });
});

describe("the field marks", () => {
  it.each([
    [null, { login: false, password: false, email: false }],
    ["Invalid LOGIN or Password", { login: true, password: true, email: false }],
    ["Неверный логин или пароль", { login: true, password: true, email: false }],
    ["Email is taken", { login: false, password: false, email: true }],
    ["Почта уже занята", { login: false, password: false, email: true }],
    ["The passwords differ", { login: false, password: true, email: false }],
    ["registration failed", { login: false, password: false, email: false }],
  ])("%s marks %j", (error, marks) => {
    expect(fieldMarks(error)).toStrictEqual(marks);
  });

  it("marks the fields of both forms from the store's error, and carries them over a mode switch", async () => {
    await signInScreen();
    await page.settle(() => page.store.setState({ error: "Неверный логин или пароль" }));
    expect(marksOf(loginForm())).toStrictEqual(["invalid-input", "invalid-input"]);
    await click(find(".auth-dialog-mode-button:nth-child(2)"));
    expect(marksOf(registerForm())).toStrictEqual(["invalid-input", "", "invalid-input", "invalid-input"]);
    await page.settle(() => page.store.setState({ error: "email" }));
    expect(marksOf(registerForm())).toStrictEqual(["", "invalid-input", "", ""]);
  });
});

describe("the code dialog", () => {
  it.each([
    ["TOTP_REQUIRED", true],
    ["Enter your 2FA code", true],
    ["Two-Factor needed", true],
    ["authenticator", true],
    ["Введите КОД", true],
    ["login failed", true],
    ["Invalid login or password", false],
  ])("%s opens the dialog: %s", (text, opens) => {
    expect(isTotpPrompt(text)).toBe(opens);
  });

  it("opens on TOTP_REQUIRED without a notice or a mark, with an empty code and Confirm disabled", async () => {
    await signInScreen();
    await fillLogin("steve", "secret");
    await failedSignIn("TOTP_REQUIRED");
    expect(dialog()).not.toBeNull();
    expect(notice()).toBeNull();
    expect(marksOf(loginForm())).toStrictEqual(["", ""]);
    const card = dialog();
    expect(card.querySelector(".auth-dialog-head.compact-head h2").textContent).toBe("Enter verification code");
    expect(card.querySelector(".auth-dialog-head > button.auth-dialog-close")).not.toBeNull();
    expect(card.querySelector(".auth-dialog-helper.totp-helper").textContent).toBe(
      "TOTP is enabled for this account. Finish sign in using the code from your authenticator app.",
    );
    expect(card.querySelector("p.totp-reference-copy").textContent).toBe(
      "Confirm sign in with the six-digit code from your authenticator app.",
    );
    const field = codeField();
    expect([field.value, field.inputMode, field.placeholder, field.maxLength, field.className]).toStrictEqual([
      "",
      "numeric",
      "000000",
      6,
      "totp-reference-input",
    ]);
    expect(document.activeElement).not.toBe(field);
    expect([cancelButton(), confirmButton()].map((b) => [b.className, b.textContent, b.disabled])).toStrictEqual([
      ["reference-secondary-button totp-action-button", "Cancel", false],
      ["reference-secondary-button totp-action-button", "Confirm", true],
    ]);
  });

  it("opens on 'login failed', marking the login field without a notice", async () => {
    await signInScreen();
    await failedSignIn("login failed");
    expect(dialog()).not.toBeNull();
    expect(notice()).toBeNull();
    expect(marksOf(loginForm())).toStrictEqual(["invalid-input", ""]);
  });

  it("opens on a text that names the code only as 'код', with the store's notice", async () => {
    await signInScreen();
    await failedSignIn("Неверный код");
    expect(dialog()).not.toBeNull();
    expect(notice()).toStrictEqual({ type: "error", message: "Неверный код" });
  });

  it("does not open on an error that names the login and the password", async () => {
    await signInScreen();
    await failedSignIn("Неверный логин или пароль");
    expect(dialog()).toBeNull();
    expect(notice()).toStrictEqual({ type: "error", message: "Неверный логин или пароль" });
    expect(marksOf(loginForm())).toStrictEqual(["invalid-input", "invalid-input"]);
    await page.settle(() => vi.advanceTimersByTime(3200));
    expect(notice()).toBeNull();
  });

  it.each([
    ["123 456", "12345"],
    ["12a3b4", "1234"],
    ["abc", ""],
    ["٣٤٥123", "123"],
    ["1234567", "123456"],
  ])("keeps the digits of %j as %j", async (typed, kept) => {
    expect(totpDigits(typed)).toBe(kept);
    await signInScreen();
    await failedSignIn("TOTP_REQUIRED");
    await typeInto(codeField(), typed);
    expect(codeField().value).toBe(kept);
    expect(confirmButton().disabled).toBe(kept.length !== 6);
  });

  it("retries with the first attempt's values and the code; a failed retry keeps the dialog as it was", async () => {
    await signInScreen();
    await fillLogin("steve", "secret");
    await failedSignIn("TOTP_REQUIRED");
    // The fields change after the failure; the retry sends what failed.
    await fillLogin("other", "changed");
    await typeInto(codeField(), "654321");
    await click(confirmButton());
    expect(fake.pending("login").args).toStrictEqual([
      { login: "steve", password: "secret", remember: true, totpCode: "654321" },
    ]);
    expect(confirmButton().disabled).toBe(true);
    expect(cancelButton().disabled).toBe(false);
    await page.settle(() => fake.reject("login", "Invalid one-time code"));
    expect(dialog()).not.toBeNull();
    expect(codeField().value).toBe("654321");
    expect(notice()).toStrictEqual({ type: "error", message: "Invalid one-time code" });
    expect(find(".totp-refusal").textContent).toBe("The code was not accepted: Invalid one-time code");
    // Confirm again: the same pending values; the refusal goes while it is asked.
    await typeInto(codeField(), "123456");
    await click(confirmButton());
    expect(find(".totp-refusal")).toBeNull();
    expect(fake.pending("login").args).toStrictEqual([
      { login: "steve", password: "secret", remember: true, totpCode: "123456" },
    ]);
    await page.settle(() => fake.resolve("login", { session: SESSION, profile: PROFILE }));
    await page.settle(() => {
      fake.resolve("getSettings", SETTINGS);
      fake.resolve("getNews", []);
      fake.resolve("getAssemblies", []);
    });
    expect(dialog()).toBeNull();
    expect(find(".home-reference-shell")).not.toBeNull();
  });

  it.each([
    ["en", "login failed", "The code was not accepted: login failed"],
    ["en", "Invalid TOTP code", "The code was not accepted: Invalid TOTP code"],
    ["ru", "Неверный 2FA код", "Код не принят: Неверный 2FA код"],
    ["uk", "authenticator code expired", "Код не прийнято: authenticator code expired"],
  ])("a failed retry that reads as a second-factor text (%s, %j) shows its reason in the dialog, without a notice", async (language, text, shown) => {
    await signInScreen({ ...SETTINGS, language });
    await failedSignIn("TOTP_REQUIRED");
    await typeInto(codeField(), "111111");
    await click(confirmButton());
    await page.settle(() => fake.reject("login", text));
    expect(dialog()).not.toBeNull();
    expect(codeField().value).toBe("111111");
    expect(notice()).toBeNull();
    const refusal = find(".totp-reference-card > .totp-refusal");
    expect([refusal.textContent, refusal.getAttribute("role")]).toStrictEqual([shown, "alert"]);
  });

  it.each([
    ["Cancel", () => cancelButton()],
    ["the close button", () => find(".auth-dialog-close")],
  ])("closes with %s; the same sign-in opens it again with an empty code", async (_, button) => {
    await signInScreen();
    await fillLogin("steve", "secret");
    await failedSignIn("TOTP_REQUIRED");
    await typeInto(codeField(), "12");
    await click(button());
    expect(dialog()).toBeNull();
    expect(fake.names()).toStrictEqual(["login"]);
    await failedSignIn("TOTP_REQUIRED");
    expect(codeField().value).toBe("");
  });

  it("ignores clicks on its backdrop and has no keyboard handling", async () => {
    await signInScreen();
    await failedSignIn("TOTP_REQUIRED");
    await click(find(".totp-modal-backdrop"));
    codeField().dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    await page.settle();
    expect(dialog()).not.toBeNull();
  });

  it("opens over the registration form with the sign-in's values when the mode changed meanwhile", async () => {
    await signInScreen();
    await fillLogin("steve", "secret");
    await submit(loginForm());
    await click(find(".auth-dialog-mode-button:nth-child(2)"));
    await page.settle(() => fake.reject("login", "TOTP_REQUIRED"));
    expect(registerForm()).not.toBeNull();
    await typeInto(codeField(), "123456");
    await click(confirmButton());
    expect(fake.pending("login").args[0]).toStrictEqual({
      login: "steve",
      password: "secret",
      remember: true,
      totpCode: "123456",
    });
  });
});

describe("the drag rule", () => {
  it.each([
    ["button", false],
    ["input", false],
    ["a", false],
    ["label", false],
    ["textarea", false],
    ["select", false],
    ["div", true],
    ["span", true],
  ])("a press on a %s starts a drag: %s", (tag, drags) => {
    const element = document.createElement(tag);
    const inner = document.createElement("span");
    element.append(inner);
    expect(startsWindowDrag(element)).toBe(drags);
    expect(startsWindowDrag(inner)).toBe(drags);
  });
});
