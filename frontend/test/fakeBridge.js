// A stand-in for the bridge that the desktop host injects. It records every
// call and answers like the host: the host's own operations are refused by
// its access control, application commands get the answer a test sets.
export const fakeBridge = {
  windowLabel: "main",
  calls: [],
  answer: () => Promise.resolve(null),
  invoke(cmd, args) {
    this.calls.push({ cmd, args });
    return this.answer(cmd, args);
  },
};

export const refusal = (cmd) => `Command ${cmd} not allowed by ACL`;

// The host's answer to every request: refuse its own operations, pass the rest.
export function hostAnswer(answerCommand) {
  return (cmd, args) =>
    cmd.startsWith("plugin:") ? Promise.reject(refusal(cmd)) : answerCommand(cmd, args);
}

export function resetFakeBridge() {
  fakeBridge.windowLabel = "main";
  fakeBridge.calls = [];
  fakeBridge.answer = hostAnswer(() => Promise.resolve(null));
}
