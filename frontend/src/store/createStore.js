// A small external store: one state object, replaced (never changed in place)
// by a shallow merge on every change, and a hook that re-renders a component
// on each change.
import { useSyncExternalStore } from "react";

// `initialize(setState, getState)` returns the first state, actions included.
export function createStore(initialize) {
  const listeners = new Set();
  let state;
  const getState = () => state;
  // Takes a partial state, or a function from the current state to one. A
  // result that is the current state itself changes nothing.
  const setState = (partial) => {
    const next = typeof partial === "function" ? partial(state) : partial;
    if (Object.is(next, state)) return;
    const previous = state;
    state = Object.assign({}, state, next);
    for (const listener of listeners) listener(state, previous);
  };
  const subscribe = (listener) => {
    listeners.add(listener);
    return () => listeners.delete(listener);
  };
  state = initialize(setState, getState);
  const initialState = state;
  return { getState, setState, subscribe, getInitialState: () => initialState };
}

// The store as a hook returning its whole state, with the store's operations
// as its members.
export function bindStore(store) {
  const useStore = () => useSyncExternalStore(store.subscribe, store.getState);
  return Object.assign(useStore, store);
}
