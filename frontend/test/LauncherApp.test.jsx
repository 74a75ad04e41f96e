import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, expect, it } from "vitest";
import { LauncherApp } from "../src/LauncherApp.jsx";
import { fakeBridge, hostAnswer } from "./fakeBridge.js";

let root = null;

async function render() {
  const container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
  await act(async () => root.render(<LauncherApp />));
  return container;
}

afterEach(() => {
  act(() => root.unmount());
  document.body.replaceChildren();
});

it("shows the version that get_app_version reports", async () => {
  fakeBridge.answer = hostAnswer((cmd) => Promise.resolve(cmd === "get_app_version" ? "0.2.0" : null));
  const page = await render();
  expect(page.querySelector(".launcher-title").textContent).toBe("Tessary Launcher");
  expect(page.querySelector(".launcher-version").textContent).toBe("v0.2.0");
  expect(fakeBridge.calls).toStrictEqual([{ cmd: "get_app_version", args: {} }]);
});

it("shows the error text when the version cannot be read", async () => {
  fakeBridge.answer = () => Promise.reject("Command get_app_version not found");
  const page = await render();
  expect(page.querySelector(".launcher-failure").textContent).toBe("Command get_app_version not found");
});
