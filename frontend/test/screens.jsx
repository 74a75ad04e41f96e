// Helpers of the screen suites: a started page over a fake command layer,
// and input as the player gives it.
import { act } from "react";
import { afterEach, beforeEach, vi } from "vitest";
import { answerBoot, consoleSpies, createFakeApi, flush, PROFILE, SESSION, SETTINGS } from "./fakeApi.js";
import { renderPage, unmountPages } from "./renderPage.jsx";

// The hooks of a screen suite: fake timers and quiet console lines during
// each test, every page unmounted after it.
export function screenSuite() {
  beforeEach(() => {
    vi.useFakeTimers();
    consoleSpies();
  });
  afterEach(async () => {
    await unmountPages();
    document.body.replaceChildren();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
}

const SUBSCRIPTIONS = ["onLauncherProgress", "onLauncherLog", "onMinecraftRuntimeState"];

// A page that has started with the given start-up answers (no session: the
// sign-in screen). Returns the fake command layer and the mounted page.
export async function startedPage(boot = {}) {
  const fake = createFakeApi();
  const page = await renderPage(fake);
  await page.settle(async () => {
    for (const name of SUBSCRIPTIONS) fake.reject(name, "Command plugin:event|listen not allowed by ACL");
    await answerBoot(fake, boot);
  });
  return { fake, page };
}

// A signed-in page whose main screen has had its memory and version answered.
export async function mainPage({ memory = 16384, version = "0.2.0", ...boot } = {}) {
  const started = await startedPage(boot);
  const { fake, page } = started;
  await page.settle(() => {
    fake.resolve("getSystemMemoryMb", memory);
    fake.resolve("getAppVersion", version);
  });
  return started;
}

// A signed-in page whose start-up has not had its news and assemblies
// answered yet (the web API is slow or gone).
export async function catalogPending({ memory = 16384, version = "0.2.0" } = {}) {
  const fake = createFakeApi();
  const page = await renderPage(fake);
  await page.settle(async () => {
    for (const name of SUBSCRIPTIONS) fake.reject(name, "Command plugin:event|listen not allowed by ACL");
    fake.resolve("getLauncherProgress", null);
    fake.resolve("clearLauncherProgress");
    await flush();
    fake.resolve("restoreSession", { session: SESSION, profile: PROFILE });
    fake.resolve("getSettings", SETTINGS);
  });
  await page.settle(() => {
    fake.resolve("getSystemMemoryMb", memory);
    fake.resolve("getAppVersion", version);
  });
  return { fake, page };
}

// Signs out of a started page and answers the start-up that follows with a
// restored session and the given records.
export async function signOutAndStartAgain(fake, page, { settings, assemblies = [] }) {
  await page.settle(() => {
    page.store.getState().logout().catch(() => {});
  });
  await page.settle(() => fake.resolve("logout"));
  await page.settle(() => fake.resolve("clearLauncherProgress"));
  await page.settle(() => {
    fake.resolve("getLauncherProgress", null);
    fake.resolve("clearLauncherProgress");
  });
  await page.settle(() => {
    fake.resolve("restoreSession", { session: { accessToken: "t" }, profile: null });
    fake.resolve("getSettings", settings);
    fake.resolve("getNews", []);
    fake.resolve("getAssemblies", assemblies);
  });
}

const valueSetter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;

// Sets an input's text as typing does, so that React hears the change.
export async function typeInto(input, text) {
  await act(async () => {
    valueSetter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
    await flush();
  });
}

export async function click(element) {
  await act(async () => {
    element.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
    await flush();
  });
}

export async function submit(form) {
  await act(async () => {
    form.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
    await flush();
  });
}

export async function press(target, init) {
  let event;
  await act(async () => {
    event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    target.dispatchEvent(event);
    await flush();
  });
  return event;
}

export async function mouseDown(element) {
  await act(async () => {
    element.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
    await flush();
  });
}

export const texts = (root, selector) => [...root.querySelectorAll(selector)].map((element) => element.textContent);
