// Shrinks the selected server's title until it fits its box, down to 0.7.
import { useLayoutEffect } from "react";

export const MIN_TITLE_SCALE = 0.7;

// The scale for a title of `textWidth` in a box of `boxWidth`; the current
// one when either width is unusable or the change would be 0.01 or less.
export function nextTitleScale(current, boxWidth, textWidth) {
  if (!(boxWidth > 0) || !(textWidth > 0)) return current;
  const wanted = textWidth <= boxWidth ? 1 : Math.max(MIN_TITLE_SCALE, boxWidth / textWidth);
  return Math.abs(wanted - current) > 0.01 ? wanted : current;
}

// Measures in the layout phase, before paint, after the first render, when
// the title changes and whenever the visible title's box changes size (on
// every window resize where the web view has no size observer).
export function useTitleScale(boxRef, measureRef, title, setTitleScale) {
  useLayoutEffect(() => {
    const box = boxRef.current;
    const measure = measureRef.current;
    if (!box || !measure) return undefined;
    const update = () => setTitleScale((current) => nextTitleScale(current, box.clientWidth, measure.scrollWidth));
    update();
    if (typeof ResizeObserver === "function") {
      const observer = new ResizeObserver(update);
      observer.observe(box);
      return () => observer.disconnect();
    }
    window.addEventListener("resize", update);
    return () => window.removeEventListener("resize", update);
  }, [boxRef, measureRef, title, setTitleScale]);
}
