import { useEffect, useState } from "react";
import { launcherApi } from "./api/launcherApi.js";
import { logo, serverCardArt, signInArtwork } from "./assets/images.js";

// Until the screens land, the page shows who it is and the launcher's version
// as the native side reports it.
export function LauncherApp() {
  const [version, setVersion] = useState(null);
  const [failure, setFailure] = useState(null);

  useEffect(() => {
    let current = true;
    launcherApi.getAppVersion().then(
      (value) => current && setVersion(value),
      (error) => current && setFailure(String(error)),
    );
    return () => {
      current = false;
    };
  }, []);

  return (
    <div className="launcher-shell">
      <img className="launcher-artwork" src={signInArtwork} alt="" />
      <main className="launcher-panel">
        <img className="launcher-logo" src={logo} alt="Tessary Launcher" />
        <h1 className="launcher-title">Tessary Launcher</h1>
        <div className="launcher-card" style={{ backgroundImage: `url(${serverCardArt})` }}>
          {failure !== null ? (
            <p className="launcher-failure" role="alert">{failure}</p>
          ) : (
            <p className="launcher-version" aria-busy={version === null}>
              {version === null ? "…" : `v${version}`}
            </p>
          )}
        </div>
      </main>
    </div>
  );
}
