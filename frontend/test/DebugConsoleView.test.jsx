import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEBUG_VIEW_INITIAL_STATE, debugViewState } from "../src/debug/DebugConsoleView.jsx";
import { createFakeApi } from "./fakeApi.js";
import { fakeBridge, refusal } from "./fakeBridge.js";
import { renderPage } from "./renderPage.jsx";

let fake;
let page;

beforeEach(() => {
  fake = createFakeApi({ windowLabel: "debug-console" });
});

afterEach(async () => {
  await page?.unmount();
  page = null;
  document.body.replaceChildren();
});

const text = (selector) => page.find(selector)?.textContent ?? null;
const titles = () => fakeBridge.calls.filter(({ cmd }) => cmd === "plugin:window|set_title").map(({ args }) => args);

// A debug view whose subscription was granted; returns the event handler.
async function grantedView(end = () => Promise.resolve()) {
  page = await renderPage(fake);
  const handler = fake.pending("onDebugConsoleSync").args[0];
  await page.settle(() => fake.resolve("onDebugConsoleSync", end));
  return (payload) => page.settle(() => handler(payload));
}

describe("the debug view", () => {
  it("shows its Russian texts when no payload ever arrives, and asks for its title once", async () => {
    page = await renderPage(fake);
    await page.settle(() => fake.reject("onDebugConsoleSync", refusal("plugin:event|listen")));
    expect(text("main.debug-window-root > header.debug-window-header .micro-label")).toBe("Диагностика");
    expect(text(".debug-window-header h1")).toBe("Debug Console");
    expect(text(".debug-window-header p")).toBe("Журнал действий лаунчера в реальном времени.");
    expect(text(".debug-window-status strong")).toBe("no-profile");
    expect(text(".debug-window-status small")).toBe("idle");
    expect(text("section.debug-window-body > .debug-window-empty")).toBe("Логи появятся после действий в лаунчере.");
    expect(page.find(".debug-window-line")).toBeNull();
    expect(titles()).toStrictEqual([{ label: "debug-console", value: "Tessary Debug Console" }]);
  });

  it("follows a payload in English and asks for the title again", async () => {
    const deliver = await grantedView();
    await deliver({ lines: ["14:03:07 [app] launcher bootstrapped"], language: "en", selectedProfileName: "survival", isLaunching: true });
    expect(text(".micro-label")).toBe("Diagnostics");
    expect(text(".debug-window-status strong")).toBe("survival");
    expect(text(".debug-window-status small")).toBe("launching");
    expect([...page.container.querySelectorAll(".debug-window-line")].map((line) => line.textContent)).toStrictEqual([
      "14:03:07 [app] launcher bootstrapped",
    ]);
    expect(titles()).toHaveLength(2);
    await deliver({ lines: [], language: "de", selectedProfileName: null, isLaunching: false });
    expect(text(".debug-window-empty")).toBe("Логи появятся после действий в лаунчере.");
    expect(text(".debug-window-status strong")).toBe("no-profile");
    expect(text(".debug-window-status small")).toBe("idle");
    expect(titles()).toHaveLength(3);
  });

  it("shows the last 200 of 250 lines, oldest at the top, as plain text", async () => {
    const deliver = await grantedView();
    const lines = Array.from({ length: 250 }, (_, i) => `line ${i + 1}   <b>kept</b>`);
    await deliver({ lines, language: "ru", selectedProfileName: null, isLaunching: false });
    const shown = [...page.container.querySelectorAll(".debug-window-line")];
    expect(shown).toHaveLength(200);
    expect(shown[0].textContent).toBe("line 51   <b>kept</b>");
    expect(shown[199].textContent).toBe("line 250   <b>kept</b>");
    expect(page.find(".debug-window-line b")).toBeNull();
  });

  it.each([
    ["null", null],
    ["a text", "lines"],
    ["an empty object", {}],
    ["lines that are not a list", { lines: "one line", language: "en" }],
    ["members of the wrong kind", { lines: [1, null], language: 5, selectedProfileName: 7, isLaunching: "yes" }],
  ])("takes the initial values for a payload that is %s", async (_, payload) => {
    const deliver = await grantedView();
    await deliver(payload);
    expect(page.find(".debug-window-root")).not.toBeNull();
    expect(text(".debug-window-status strong")).toBe("no-profile");
    expect(text(".debug-window-status small")).toBe("idle");
  });

  it("reads every member of the payload with its own fallback", () => {
    expect(debugViewState({ lines: ["a"] })).toStrictEqual({ ...DEBUG_VIEW_INITIAL_STATE, lines: ["a"] });
    expect(debugViewState({ lines: [1, null], language: "uk", isLaunching: true })).toStrictEqual({
      lines: ["1", "null"],
      language: "uk",
      selectedProfileName: null,
      isLaunching: true,
    });
    expect(debugViewState(undefined)).toStrictEqual(DEBUG_VIEW_INITIAL_STATE);
  });

  it("ends a subscription granted after the view went away", async () => {
    page = await renderPage(fake);
    const end = vi.fn(() => Promise.resolve());
    await page.unmount();
    page = null;
    fake.resolve("onDebugConsoleSync", end);
    await vi.waitFor(() => expect(end).toHaveBeenCalledTimes(1));
  });

  it("ends a granted subscription when it goes", async () => {
    const end = vi.fn(() => Promise.resolve());
    await grantedView(end);
    expect(end).not.toHaveBeenCalled();
    await page.unmount();
    page = null;
    await vi.waitFor(() => expect(end).toHaveBeenCalledTimes(1));
  });
});
