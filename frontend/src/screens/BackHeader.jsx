// The header row of the pages that take the home page's place: the back button.
import { ArrowLeft } from "lucide-react";

export function BackHeader({ label, onBack }) {
  return (
    <div className="overlay-page-header">
      <button type="button" className="overlay-back-button" onClick={onBack}>
        <ArrowLeft size={24} />
        {label}
      </button>
    </div>
  );
}
