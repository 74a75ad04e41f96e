// Mounts the page's root over a fake command layer and a fresh store.
import { act } from "react";
import { vi } from "vitest";
import { createRoot } from "react-dom/client";
import { LauncherApp } from "../src/LauncherApp.jsx";
import { LauncherContext } from "../src/LauncherContext.js";
import { bindStore } from "../src/store/createStore.js";
import { createLauncherStore } from "../src/store/launcherStore.js";
import { flush } from "./fakeApi.js";

const mounted = new Set();

// Lets the window draw `count` frames.
export async function paintFrames(count) {
  await act(async () => {
    for (let frame = 0; frame < count; frame += 1) {
      if (vi.isFakeTimers()) vi.advanceTimersToNextFrame();
      else await new Promise((done) => requestAnimationFrame(done));
    }
  });
}

// Unmounts every page that a test left mounted.
export async function unmountPages() {
  for (const page of [...mounted]) await page.unmount();
}

// With `paint: false` the window has drawn no frame yet when it returns.
export async function renderPage(fake, { paint = true } = {}) {
  const useStore = bindStore(createLauncherStore(fake.api));
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  await act(async () => {
    root.render(
      <LauncherContext.Provider value={{ api: fake.api, useStore }}>
        <LauncherApp />
      </LauncherContext.Provider>,
    );
  });
  // The window paints the page as loaded (the splash) before it shows a screen.
  if (paint) await paintFrames(2);
  const page = {
    container,
    store: useStore,
    find: (selector) => container.querySelector(selector),
    // Lets the page react to what the test did.
    settle: (work = () => {}) =>
      act(async () => {
        await work();
        await flush();
      }),
    unmount: async () => {
      if (!mounted.delete(page)) return;
      await act(() => root.unmount());
    },
  };
  mounted.add(page);
  return page;
}
