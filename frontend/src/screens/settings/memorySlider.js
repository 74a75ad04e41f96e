// The memory slider's figures, all in MB: its range from the machine's
// memory, where the draft's value sits on it, the filled part and the scale.
import { formatGigabytes } from "../../i18n/texts.js";

export const SLIDER_MIN_MB = 1024;
export const SLIDER_STEP_MB = 256;
export const DEFAULT_CEILING_MB = 8192;
export const DEFAULT_RAM_MB = 4096;
const SCALE_LABELS = 8;

const wholeSteps = (megabytes) => Math.floor(megabytes / SLIDER_STEP_MB) * SLIDER_STEP_MB;

export const sliderMaximum = (ceilingMb) => Math.max(2048, wholeSteps(ceilingMb));

export const sliderValue = (ramMb, maximum) => Math.min(ramMb ?? DEFAULT_RAM_MB, maximum);

export const sliderFill = (value, maximum) =>
  Math.round(((value - SLIDER_MIN_MB) / Math.max(1, maximum - SLIDER_MIN_MB)) * 100);

// The whole gigabytes that the eight scale labels stand for.
const scaleValues = (maximum) =>
  Array.from({ length: SCALE_LABELS }, (_, i) =>
    Math.max(SLIDER_MIN_MB, Math.round((maximum * i) / (SCALE_LABELS - 1) / 1024) * 1024),
  );

export function scaleLabels(language, maximum) {
  return scaleValues(maximum).map((megabytes) => formatGigabytes(language, megabytes));
}

// Each label with where its value lies on the slider, from 0 (its start) to
// 1 (its end), so that the label stands under the thumb at that value.
export function scaleMarks(language, maximum) {
  const span = Math.max(1, maximum - SLIDER_MIN_MB);
  return scaleValues(maximum).map((megabytes) => ({
    text: formatGigabytes(language, megabytes),
    at: Math.min(1, Math.max(0, (megabytes - SLIDER_MIN_MB) / span)),
  }));
}

// The ceiling that the machine's memory gives, or the current one when the
// answer is not a usable number.
export function ceilingFromMemory(answer, current) {
  return typeof answer === "number" && Number.isFinite(answer) && answer > 0 ? Math.max(2048, wholeSteps(answer)) : current;
}
