// Requests an event subscription for as long as a component wants it. The
// handler only hears events while the subscription is wanted; a grant that
// arrives after the clean-up is ended at once; a refusal is dropped.
const ignore = () => {};

function endQuietly(end) {
  Promise.resolve()
    .then(end)
    .catch(ignore);
}

// `subscribe(handler)` is one of the command layer's subscriptions; returns
// the clean-up. `onGranted` runs when the subscription takes effect.
export function keepSubscription(subscribe, handler, onGranted = ignore) {
  let wanted = true;
  let end = null;
  subscribe((payload) => {
    if (wanted) handler(payload);
  }).then((granted) => {
    if (!wanted) {
      endQuietly(granted);
      return;
    }
    end = granted;
    onGranted();
  }, ignore);
  return () => {
    wanted = false;
    if (end !== null) endQuietly(end);
  };
}
