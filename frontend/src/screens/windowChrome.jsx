// The parts of the window that both screens draw themselves, the main
// window having no system title bar: the drag rule of the title bar and the
// minimise and close buttons.
import { Minus, X } from "lucide-react";

// The attribute that marks an area as a window-drag area for the desktop
// framework's own page script. The host runs no such script, so the marked
// areas move nothing by themselves; the title bars move the window through
// the start_window_drag command instead.
export const DRAG_REGION = Object.freeze({ "data-drag-region": "" });

const CONTROLS = "button, input, a, label, textarea, select";

// Whether a press on the title bar starts a window drag: not on its controls.
export function startsWindowDrag(target) {
  return !(target instanceof Element && target.closest(CONTROLS) !== null);
}

const ignore = () => {};

// The title bar's mouse-down handler (any mouse button).
export function titleBarPress(api) {
  return (event) => {
    if (startsWindowDrag(event.target)) api.startWindowDrag().catch(ignore);
  };
}

export function WindowButtons({ api }) {
  return (
    <>
      <button type="button" className="reference-window-button" onClick={() => api.minimizeWindow().catch(ignore)}>
        <Minus size={22} />
      </button>
      <button type="button" className="reference-window-button close" onClick={() => api.closeWindow().catch(ignore)}>
        <X size={22} />
      </button>
    </>
  );
}
