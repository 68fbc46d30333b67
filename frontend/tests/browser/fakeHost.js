// The fake desktop host: an init script that defines the desktop marker exactly as the wire
// contract describes (docs/wire-contract.md) and answers from a scenario of recorded engine replies.
// It runs in the page before any page script; `scenario` comes from the test.
//
// Test-only control lives on window.__fakeHostControl: the calls seen, host events to emit, the
// answers the dialogs give and the engine's busy flag.
export function installFakeHost(scenario) {
  const control = {
    calls: [],
    dialogs: [],
    dialogAnswers: [...(scenario.dialogAnswers ?? [])],
    busy: Boolean(scenario.busy),
    closed: false,
    zoom: [],
    listening: new Map(),
    emit(event, payload) {
      const ids = control.listening.get(event);
      if (!ids || ids.size === 0) return false;
      host.__deliver(event, payload === undefined ? null : JSON.parse(JSON.stringify(payload)));
      return true;
    },
    listenerCount(event) {
      return control.listening.get(event)?.size ?? 0;
    },
  };
  const handlers = [];
  let nextId = 1;
  const recordings = scenario.recordings ?? {};
  const replies = scenario.replies ?? {};

  const later = () => new Promise((resolve) => setTimeout(resolve, scenario.stepMs ?? 0));
  async function play(recording) {
    for (const record of recording.progress ?? []) {
      await later();
      control.emit("fmod-migration:progress", record);
    }
    await later();
    return recording.reply;
  }

  async function answer(command, args) {
    if (Object.prototype.hasOwnProperty.call(replies, command)) {
      const reply = replies[command];
      if (reply && typeof reply === "object" && "refusal" in reply) throw new Error(reply.refusal);
      return reply;
    }
    switch (command) {
      case "plugin:event|listen": {
        const id = nextId++;
        if (!control.listening.has(args.event)) control.listening.set(args.event, new Set());
        control.listening.get(args.event).add(id);
        return id;
      }
      case "plugin:event|unlisten":
        control.listening.get(args.event)?.delete(args.eventId);
        return null;
      case "plugin:dialog|message": {
        control.dialogs.push(args);
        const cancelLabel = typeof args.buttons === "object" ? args.buttons.okCancelCustom[1] : "Cancel";
        const okLabel = typeof args.buttons === "object" ? args.buttons.okCancelCustom[0] : "Ok";
        const choice = control.dialogAnswers.shift();
        return choice === "ok" ? okLabel : cancelLabel;
      }
      case "plugin:notification|is_permission_granted":
        return true;
      case "plugin:notification|request_permission":
        return "granted";
      case "plugin:notification|notify":
        return null;
      case "plugin:opener|open_url":
        if (!/^https:\/\/tolvaric\.example\//.test(args.url)) throw new Error("plugin:opener|open_url not allowed");
        return null;
      case "plugin:window|start_dragging":
      case "plugin:window|internal_toggle_maximize":
        return null;
      case "fmod_busy":
        return control.busy;
      case "fmod_cancel":
        return false;
      case "app_set_zoom_factor":
        control.zoom.push(args.factor);
        return true;
      case "window_close":
        control.closed = true;
        return true;
      case "get_update_status":
        return scenario.updateStatus ?? { state: "idle", supported: true };
      case "get_brand_overlay_active":
        return scenario.brandOverlayActive ?? false;
      case "install_and_restart_update":
        return false;
      case "app_initial_view_ready":
      case "app_release_brand_overlay":
      case "app_focus_window":
      case "window_minimize":
      case "window_toggle_maximize":
        return true;
      case "fmod_select_project_folder":
      case "fmod_select_output_folder":
        return null;
      case "fmod_analyze_project": {
        const recording = recordings.analyze?.[args.label];
        return recording ? play(recording) : { success: false, error: "Pasta do projeto FMOD nao encontrada." };
      }
      case "fmod_compare_projects":
        return recordings.compare
          ? play(recordings.compare)
          : { success: false, error: "Falha ao comparar projetos FMOD." };
      case "fmod_create_plan":
        return recordings.plan
          ? play(recordings.plan)
          : { success: false, error: "Falha ao criar plano de migracao FMOD." };
      case "fmod_apply_migration":
        return recordings.apply ? play(recordings.apply) : { success: false, error: "Falha ao aplicar migracao FMOD." };
      case "fmod_studio_check":
        return { success: false, error: "Nenhuma copia migrada para verificar." };
      default:
        if (command.startsWith("plugin:")) throw new Error(`${command} not allowed`);
        throw new Error(`Command ${command} not found`);
    }
  }

  const host = {
    version: 1,
    invoke(command, args) {
      // The same trip as the real channel: through JSON text and back.
      const message = JSON.parse(JSON.stringify({ command, args: args ?? {} }));
      control.calls.push(message);
      return answer(message.command, message.args);
    },
    listen(event, handler) {
      return host.invoke("plugin:event|listen", { event }).then((id) => {
        handlers.push({ event, id, handler });
        return id;
      });
    },
    unlisten(event, id) {
      const index = handlers.findIndex((h) => h.event === event && h.id === id);
      if (index >= 0) handlers.splice(index, 1);
      return host.invoke("plugin:event|unlisten", { event, eventId: id }).then(() => undefined);
    },
  };
  Object.defineProperty(host, "__deliver", {
    value(event, payload) {
      for (const h of handlers.filter((x) => x.event === event)) h.handler(payload);
    },
  });
  Object.defineProperty(window, "__TOLVARIC_HOST__", {
    value: host,
    writable: false,
    configurable: false,
    enumerable: false,
  });
  Object.defineProperty(window, "__fakeHostControl", { value: control });

  document.addEventListener(
    "mousedown",
    (event) => {
      if (event.button !== 0 || !(event.target instanceof Element)) return;
      const region = event.target.closest("[data-tolvaric-drag-region]");
      if (!region || event.target.closest("button, a, input")) return;
      void host.invoke(
        event.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging",
        {},
      );
    },
    true,
  );
}
