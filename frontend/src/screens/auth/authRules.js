// The sign-in screen's rules: when an error asks for the code dialog, which
// fields an error names, and what the code field keeps.

const TOTP_PROMPT_WORDS = ["totp", "2fa", "two-factor", "authenticator", "код", "login failed"];

const contains = (text, words) => {
  const lower = String(text ?? "").toLowerCase();
  return words.some((word) => lower.includes(word));
};

// Whether a sign-in error opens the code dialog (the back end's
// "TOTP_REQUIRED" among others).
export function isTotpPrompt(text) {
  return contains(text, TOTP_PROMPT_WORDS);
}

// The fields that the store's error text names; null names none.
export function fieldMarks(error) {
  return {
    login: contains(error, ["логин", "login"]),
    password: contains(error, ["парол", "password"]),
    email: contains(error, ["email", "почт"]),
  };
}

export const TOTP_LENGTH = 6;

// The code as the field keeps it from the field's new text: the field takes
// at most six characters (typed or pasted), of which the ASCII digits stay.
export function totpDigits(text) {
  return String(text).slice(0, TOTP_LENGTH).replace(/[^0-9]/g, "");
}
