// The update panel's state machine over the check and the install, and the
// hook that runs it for the main screen.
import { useCallback, useEffect, useReducer, useState } from "react";
import { FIXED_TEXTS } from "../../i18n/texts.js";
import { messageOf } from "../../store/launcherStore.js";

export const UPDATE_INITIAL_STATE = Object.freeze({ updateStatus: "idle", updateInfo: null, updateError: null });

// One event of the panel: "check" and "install" (presses), "found", "none",
// "checkFailed", "installFailed" (answers; `value` carries the result or
// the rejection). A press that the panel's state does not allow changes
// nothing; an answer lands whenever it arrives.
export function updateReducer(state, { type, value }) {
  const busy = state.updateStatus === "checking" || state.updateStatus === "installing";
  switch (type) {
    case "check":
      return busy ? state : { ...state, updateStatus: "checking", updateError: null };
    case "found":
      return { ...state, updateStatus: "available", updateInfo: value };
    case "none":
      return { ...state, updateStatus: "upToDate", updateInfo: null };
    case "checkFailed":
      return {
        ...state,
        updateStatus: "error",
        updateInfo: null,
        updateError: messageOf(value, FIXED_TEXTS.updateCheckFailed),
      };
    case "install":
      return state.updateStatus === "installing" || state.updateInfo === null
        ? state
        : { ...state, updateStatus: "installing", updateError: null };
    case "installFailed":
      return { ...state, updateStatus: "error", updateError: messageOf(value, FIXED_TEXTS.updateInstallFailed) };
    default:
      return state;
  }
}

// What the panel's two buttons show: the check button always, the install
// button only while an update is known.
export function updateButtons({ updateStatus, updateInfo }) {
  return {
    check: {
      labelKey: updateStatus === "checking" ? "settings.update.checking" : "settings.update.check",
      disabled: updateStatus === "checking" || updateStatus === "installing",
    },
    install:
      updateInfo === null
        ? null
        : {
            labelKey: updateStatus === "installing" ? "settings.update.installing" : "settings.update.install",
            disabled: updateStatus === "installing",
          },
  };
}

// The version, asked once per mounting, and the panel's state with its two
// actions. A resolved install changes nothing: the launcher ends then. The
// install's start and end are told to `onStart` and `onEnd` (with whether it
// failed), so that its progress card is shown and ended.
export function useUpdatePanel(api, { onStart = () => {}, onEnd = () => {} } = {}) {
  const [appVersion, setAppVersion] = useState("");
  const [state, dispatch] = useReducer(updateReducer, UPDATE_INITIAL_STATE);

  useEffect(() => {
    api.getAppVersion().then(
      (version) => setAppVersion(typeof version === "string" ? version : ""),
      () => setAppVersion(""),
    );
  }, [api]);

  const check = useCallback(() => {
    dispatch({ type: "check" });
    api.checkLauncherUpdate().then(
      (found) => dispatch(found === null || found === undefined ? { type: "none" } : { type: "found", value: found }),
      (reason) => dispatch({ type: "checkFailed", value: reason }),
    );
  }, [api]);

  const install = useCallback(() => {
    dispatch({ type: "install" });
    onStart();
    api.installLauncherUpdate().then(
      () => onEnd(false),
      (reason) => {
        dispatch({ type: "installFailed", value: reason });
        onEnd(true);
      },
    );
  }, [api, onStart, onEnd]);

  return { appVersion, ...state, check, install };
}
