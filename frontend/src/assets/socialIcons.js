// The two community logos of the title bar: white glyphs on a 24 × 24 view
// box, carried in the page as data addresses rather than as asset files.
const glyph = (title, path) =>
  `data:image/svg+xml,${encodeURIComponent(
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" role="img"><title>${title}</title>` +
      `<path fill="#FFFFFF" d="${path}"/></svg>`,
  )}`;

export const telegramLogo = glyph(
  "Telegram",
  "M21.4 3.6 2.9 10.7c-1.1.4-1.1 1.9 0 2.2l4.6 1.5 1.8 5.5c.2.7 1.1.9 1.6.4l2.6-2.4 4.7 3.4c.6.4 1.4.1 " +
    "1.6-.6l3.2-15.5c.2-1-.7-1.8-1.6-1.6zM9.8 14.4l-.5 3.4-1.1-3.7 9.9-6.4z",
);

export const discordLogo = glyph(
  "Discord",
  "M19.3 5.3A16.5 16.5 0 0 0 15.2 4l-.5 1a15.3 15.3 0 0 0-5.4 0l-.5-1a16.5 16.5 0 0 0-4.1 1.3C2.1 9.2 1.4 " +
    "13 1.7 16.7a16.6 16.6 0 0 0 5.1 2.6l1.1-1.7c-.6-.2-1.2-.5-1.7-.8l.4-.3a11.8 11.8 0 0 0 10.8 0l.4.3c-.5" +
    ".3-1.1.6-1.7.8l1.1 1.7a16.6 16.6 0 0 0 5.1-2.6c.4-4.3-.7-8-3-11.4zM8.7 14.5c-1 0-1.8-.9-1.8-2s.8-2 1.8" +
    "-2 1.8.9 1.8 2-.8 2-1.8 2zm6.6 0c-1 0-1.8-.9-1.8-2s.8-2 1.8-2 1.8.9 1.8 2-.8 2-1.8 2z",
);
