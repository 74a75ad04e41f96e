// What the page's components run on: the store's hook (`useStore`) and the
// command layer (`api`). The entry binds both to the real native side; tests
// provide a fresh store over a fake command layer.
import { createContext, useContext } from "react";

export const LauncherContext = createContext(null);

export function useLauncherContext() {
  const context = useContext(LauncherContext);
  if (context === null) throw new Error("LauncherContext is missing");
  return context;
}
