// An init script that runs after the fake host (fakeHost.js) and lets a test script the engine
// commands of the migration page one call at a time: each queued step plays a recording's progress
// records and answers its reply, answers a given reply or refusal, or holds until the page cancels
// (answering "FMOD_CANCELLED") or the test releases it.
//
// Test-only control: window.__fakeHostControl.release() ends a held step; .cancels counts the
// page's cancel calls; .holding counts held steps; .queues takes more steps after the page loaded;
// .repliedAt[command] is the page clock when the last reply of that command was handed over.
export function installMigrationHost(script) {
  const host = window.__TOLVARIC_HOST__;
  const control = window.__fakeHostControl;
  const original = host.invoke;
  const queues = script.queues ?? {};
  const waiting = [];
  control.queues = queues;
  control.cancels = 0;
  control.holding = 0;
  control.release = () => {
    for (const resume of waiting.splice(0)) resume("release");
  };
  // A cancel that arrives while a held step still plays its records must not be lost.
  let cancelledEarly = false;
  const pause = () => new Promise((resolve) => setTimeout(resolve, script.stepMs ?? 0));

  async function play(step) {
    const records = step.recording?.progress ?? [];
    const shown = step.hold ? records.slice(0, step.holdAfter ?? 0) : records;
    for (const record of shown) {
      await pause();
      control.emit("fmod-migration:progress", record);
    }
    if (step.hold) {
      const why = cancelledEarly
        ? "cancel"
        : await new Promise((resolve) => {
            waiting.push(resolve);
            control.holding += 1;
          });
      control.holding = Math.max(0, control.holding - 1);
      cancelledEarly = false;
      if (why === "cancel") return { success: false, error: "FMOD_CANCELLED" };
    }
    await pause();
    if (step.refusal !== undefined) throw new Error(step.refusal);
    return step.reply ?? step.recording?.reply;
  }
  control.repliedAt = {};
  async function answer(command, step) {
    const reply = await play(step);
    control.repliedAt[command] = performance.now();
    return reply;
  }

  host.invoke = function invoke(command, args) {
    if (command === "fmod_cancel") {
      control.cancels += 1;
      if (waiting.length === 0) cancelledEarly = true;
      for (const resume of waiting.splice(0)) resume("cancel");
    }
    const queue = queues[command];
    if (!queue || queue.length === 0) return original.call(host, command, args);
    control.calls.push(JSON.parse(JSON.stringify({ command, args: args ?? {} })));
    return answer(command, queue.shift());
  };
}
