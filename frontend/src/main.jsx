import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { launcherApi } from "./api/launcherApi.js";
import { exposeToAutomation } from "./automation.js";
import { LauncherApp } from "./LauncherApp.jsx";
import { LauncherContext } from "./LauncherContext.js";
import { useLauncherStore } from "./store/useLauncherStore.js";
import "./styles/fonts.css";
import "./styles/theme.css";
import "./styles/frame.css";
import "./styles/shell.css";
import "./styles/auth.css";
import "./styles/home.css";
import "./styles/profile.css";
import "./styles/mods.css";
import "./styles/settings.css";
import "./styles/debug.css";

const page = Object.freeze({ api: launcherApi, useStore: useLauncherStore });
exposeToAutomation(useLauncherStore);

createRoot(document.getElementById("root")).render(
  <StrictMode>
    <LauncherContext.Provider value={page}>
      <LauncherApp />
    </LauncherContext.Provider>
  </StrictMode>,
);
