import { describe, expect, it, vi } from "vitest";
import { createDesktopBridge } from "../../src/bridge/desktop";
import { createBrowserFallback } from "../../src/bridge/fallback";
import { DESKTOP_APP_REQUIRED_ERROR, type HostChannel } from "../../src/bridge/types";
import type { ProjectInventory } from "../../src/types/records";

type Call = { command: string; args: Record<string, unknown> };

/** A host channel that records calls; replies come from a table, and listen answers when told. */
function fakeHost(replies: Record<string, unknown | ((args: Record<string, unknown>) => unknown)> = {}) {
  const calls: Call[] = [];
  const handlers = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  const pendingListens: (() => void)[] = [];
  let nextId = 1;
  const host: HostChannel = {
    version: 1,
    async invoke(command, args) {
      calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
      const reply = replies[command];
      if (reply instanceof Error) throw reply;
      return typeof reply === "function" ? (reply as (a: Record<string, unknown>) => unknown)(args) : (reply ?? null);
    },
    listen(event, handler) {
      return new Promise((resolve) => {
        pendingListens.push(() => {
          const id = nextId++;
          handlers.set(id, { event, handler });
          calls.push({ command: "plugin:event|listen", args: { event } });
          resolve(id);
        });
      });
    },
    async unlisten(event, id) {
      handlers.delete(id);
      calls.push({ command: "plugin:event|unlisten", args: { event, eventId: id } });
    },
  };
  return {
    host,
    calls,
    completeListens: () => pendingListens.splice(0).forEach((complete) => complete()),
    emit: (event: string, payload?: unknown) =>
      [...handlers.values()].filter((h) => h.event === event).forEach((h) => h.handler(payload)),
    listeners: () => handlers.size,
  };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

function inventory(label: string, events: string[]): ProjectInventory {
  return {
    label,
    projectPath: `/p/${label}`,
    events: Object.fromEntries(events.map((e) => [e, {}])),
  } as unknown as ProjectInventory;
}

describe("desktop bridge commands", () => {
  it.each([
    [
      "notifyInitialViewReady without options",
      (b) => b.ui.notifyInitialViewReady(),
      "app_initial_view_ready",
      { holdBrandOverlay: false },
    ],
    [
      "notifyInitialViewReady held",
      (b) => b.ui.notifyInitialViewReady({ holdBrandOverlay: 1 }),
      "app_initial_view_ready",
      { holdBrandOverlay: true },
    ],
    [
      "selectOutputFolder without title",
      (b) => b.fmodMigration.selectOutputFolder(),
      "fmod_select_output_folder",
      { title: null },
    ],
    [
      "selectOutputFolder with empty title",
      (b) => b.fmodMigration.selectOutputFolder(""),
      "fmod_select_output_folder",
      { title: null },
    ],
    [
      "selectProjectFolder with title",
      (b) => b.fmodMigration.selectProjectFolder("Pick"),
      "fmod_select_project_folder",
      { title: "Pick" },
    ],
    [
      "analyzeProject without label leaves it out",
      (b) => b.fmodMigration.analyzeProject({ projectPath: "/x" }),
      "fmod_analyze_project",
      { projectPath: "/x" },
    ],
    ["showItemInFolder", (b) => b.system.showItemInFolder("/a b"), "show_item_in_folder", { fullPath: "/a b" }],
    ["setZoomFactor", (b) => b.ui.setZoomFactor(85), "app_set_zoom_factor", { factor: 85 }],
    [
      "createPlan with no selection and empty scope",
      (b) =>
        b.fmodMigration.createPlan({
          donorInventory: inventory("donor", []),
          targetInventory: inventory("target", []),
          scope: "",
        }),
      "fmod_create_plan",
      { donorProjectPath: "/p/donor", eventSelection: null, scope: null, targetProjectPath: "/p/target" },
    ],
    [
      "applyMigration",
      (b) => b.fmodMigration.applyMigration({ applyMode: "copy", planId: "p1" }),
      "fmod_apply_migration",
      { payload: { applyMode: "copy", planId: "p1" } },
    ],
  ] as [string, (b: ReturnType<typeof createDesktopBridge>) => unknown, string, Record<string, unknown>][])(
    "%s",
    async (_name, call, command, args) => {
      const fake = fakeHost();
      await call(createDesktopBridge(fake.host));
      await tick();
      expect(fake.calls).toEqual([{ command, args }]);
    },
  );

  it.each([
    ["gameFolder", null, ""],
    ["gameFolder", "C:/WT", "C:/WT"],
    ["isBusy", 0, false],
    ["isBusy", "", false],
    ["isBusy", "yes", true],
  ] as const)("converts %s reply %j to %j", async (operation, reply, expected) => {
    const command = operation === "gameFolder" ? "fmod_game_folder" : "fmod_busy";
    const bridge = createDesktopBridge(fakeHost({ [command]: reply }).host);
    expect(await bridge.fmodMigration[operation]()).toBe(expected);
  });

  it("lets a refusal through with the host's text, and only logs a failed zoom", async () => {
    const bridge = createDesktopBridge(
      fakeHost({ window_minimize: new Error("not allowed"), app_set_zoom_factor: new Error("zoom") }).host,
    );
    await expect(bridge.ui.minimizeWindow()).rejects.toThrow("not allowed");
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    bridge.ui.setZoomFactor(90);
    await tick();
    expect(log).toHaveBeenCalledWith("Failed to set app zoom:", expect.any(Error));
  });
});

describe("analysed-inventory cache", () => {
  it("sends no event lists for inventories exactly as analysed, and the paths of a filtered copy", async () => {
    const target = inventory("target", ["a/x", "a/y"]);
    const donor = inventory("donor", ["d/z"]);
    const fake = fakeHost({
      fmod_analyze_project: (args) => ({ success: true, inventory: args.label === "target" ? target : donor }),
    });
    const bridge = createDesktopBridge(fake.host);
    await bridge.fmodMigration.analyzeProject({ label: "target", projectPath: "/p/target" });
    await bridge.fmodMigration.analyzeProject({ label: "donor", projectPath: "/p/donor" });
    await bridge.fmodMigration.compareProjects({ donorInventory: donor, targetInventory: target });
    const filtered = { ...target, events: { "a/y": target.events["a/y"] } };
    await bridge.fmodMigration.compareProjects({ donorInventory: donor, targetInventory: filtered });
    const compares = fake.calls.filter((c) => c.command === "fmod_compare_projects").map((c) => c.args);
    expect(compares[0]).toEqual({
      donorEventPaths: null,
      donorProjectPath: "/p/donor",
      targetEventPaths: null,
      targetProjectPath: "/p/target",
    });
    expect(compares[1]).toMatchObject({ donorEventPaths: null, targetEventPaths: ["a/y"] });
  });

  it("keeps the earlier inventory when a later analysis fails or is refused", async () => {
    const donor = inventory("donor", ["d/z"]);
    let reply: unknown = { success: true, inventory: donor };
    const fake = fakeHost({ fmod_analyze_project: () => (reply instanceof Error ? Promise.reject(reply) : reply) });
    const bridge = createDesktopBridge(fake.host);
    await bridge.fmodMigration.analyzeProject({ label: "donor", projectPath: "/p/donor" });
    reply = { success: false, error: "Falha ao analisar projeto FMOD." };
    await bridge.fmodMigration.analyzeProject({ label: "donor", projectPath: "/p/donor" });
    reply = new Error("Command fmod_analyze_project failed");
    await expect(bridge.fmodMigration.analyzeProject({ label: "donor", projectPath: "/p/donor" })).rejects.toThrow();
    await bridge.fmodMigration.compareProjects({ donorInventory: donor, targetInventory: inventory("target", ["t"]) });
    const compare = fake.calls.find((c) => c.command === "fmod_compare_projects")!;
    expect(compare.args.donorEventPaths).toBeNull();
    expect(compare.args.targetEventPaths).toEqual(["t"]);
  });
});

describe("subscriptions", () => {
  it("ends a subscription that completes after its unsubscribe, and unsubscribes once", async () => {
    const fake = fakeHost();
    const bridge = createDesktopBridge(fake.host);
    const handler = vi.fn();
    const stop = bridge.fmodMigration.onProgress(handler);
    stop();
    fake.completeListens();
    await tick();
    expect(fake.listeners()).toBe(0);
    fake.emit("fmod-migration:progress", { phase: "x" });
    expect(handler).not.toHaveBeenCalled();

    const stop2 = bridge.updates.onStatus(handler);
    fake.completeListens();
    await tick();
    fake.emit("updates:status", { state: "ready", supported: true });
    expect(handler).toHaveBeenCalledWith({ state: "ready", supported: true });
    stop2();
    stop2();
    await tick();
    expect(fake.calls.filter((c) => c.command === "plugin:event|unlisten")).toHaveLength(2);
  });

  it("calls a close handler without arguments", async () => {
    const fake = fakeHost();
    const handler = vi.fn();
    createDesktopBridge(fake.host).ui.onCloseRequested(handler);
    fake.completeListens();
    await tick();
    fake.emit("app:close-requested", { ignored: true });
    expect(handler).toHaveBeenCalledWith();
  });

  it("lets a brand-overlay event that arrives during the initial query win over its answer", async () => {
    let answer!: (value: unknown) => void;
    const fake = fakeHost({ get_brand_overlay_active: () => new Promise((resolve) => (answer = resolve)) });
    const seen: boolean[] = [];
    createDesktopBridge(fake.host).ui.onBrandOverlayChange((active) => seen.push(active));
    fake.completeListens();
    await tick();
    fake.emit("app:brand-overlay-change", true);
    answer(false);
    await tick();
    expect(seen).toEqual([true]);
  });

  it("reports the queried state, treats any payload but true as false, and drops a failed query", async () => {
    const fake = fakeHost({ get_brand_overlay_active: true });
    const seen: boolean[] = [];
    createDesktopBridge(fake.host).ui.onBrandOverlayChange((active) => seen.push(active));
    fake.completeListens();
    await tick();
    fake.emit("app:brand-overlay-change", "true");
    fake.emit("app:brand-overlay-change", 1);
    expect(seen).toEqual([true, false, false]);

    const failing = fakeHost({ get_brand_overlay_active: new Error("gone") });
    const none: boolean[] = [];
    createDesktopBridge(failing.host).ui.onBrandOverlayChange((active) => none.push(active));
    failing.completeListens();
    await tick();
    expect(none).toEqual([]);
  });
});

describe("confirm, links and notifications", () => {
  it.each([
    [
      "custom labels, OK pressed",
      { ok: "Continue anyway", cancel: "Cancel" },
      "Continue anyway",
      { okCancelCustom: ["Continue anyway", "Cancel"] },
      true,
    ],
    [
      "custom labels, Cancel pressed",
      { ok: "Continue anyway", cancel: "Cancel" },
      "Cancel",
      { okCancelCustom: ["Continue anyway", "Cancel"] },
      false,
    ],
    ["custom labels, dialog closed", { ok: "Go" }, "Cancel", { okCancelCustom: ["Go", "Cancel"] }, false],
    ["standard pair", undefined, "Ok", "OkCancel", true],
    ["standard pair, cancelled", {}, "Cancel", "OkCancel", false],
  ])("%s", async (_name, labels, pressed, buttons, expected) => {
    const fake = fakeHost({ "plugin:dialog|message": pressed });
    expect(await createDesktopBridge(fake.host).system.confirm("Sure?", labels)).toBe(expected);
    expect(fake.calls[0].args).toEqual({ message: "Sure?", title: "Tolvaric Engine", kind: "warning", buttons });
  });

  it.each([
    ["  HTTPS://example.com/a  ", "HTTPS://example.com/a"],
    ["https://example.com", "https://example.com"],
    ["http://example.com", null],
    ["mailto:a@b.c", null],
    ["example.com", null],
    [undefined, null],
  ])("desktop and browser openers apply the same https rule to %j", async (link, opened) => {
    const fake = fakeHost();
    const desktop = await createDesktopBridge(fake.host).system.openUrl(link);
    const open = vi.fn();
    const browser = await createBrowserFallback({ open } as unknown as Window).system.openUrl(link);
    expect(desktop).toBe(opened !== null);
    expect(browser).toBe(opened !== null);
    expect(fake.calls).toEqual(opened === null ? [] : [{ command: "plugin:opener|open_url", args: { url: opened } }]);
    expect(open.mock.calls).toEqual(opened === null ? [] : [[opened, "_blank", "noopener,noreferrer"]]);
  });

  it("shows nothing and asks nothing for a blank title", async () => {
    const fake = fakeHost();
    expect(
      await createDesktopBridge(fake.host, () => ({ permission: "default" })).notifications.show({ title: "   " }),
    ).toBe(false);
    expect(fake.calls).toEqual([]);
  });

  it.each([
    [
      "default state, host grants",
      "default",
      { "plugin:notification|is_permission_granted": true },
      ["plugin:notification|is_permission_granted", "plugin:notification|notify"],
      true,
    ],
    [
      "default state, host asks the user who agrees",
      "default",
      { "plugin:notification|is_permission_granted": false, "plugin:notification|request_permission": "granted" },
      [
        "plugin:notification|is_permission_granted",
        "plugin:notification|request_permission",
        "plugin:notification|notify",
      ],
      true,
    ],
    [
      "denied state, user refuses",
      "denied",
      { "plugin:notification|request_permission": "denied" },
      ["plugin:notification|request_permission"],
      false,
    ],
    ["granted state", "granted", {}, ["plugin:notification|notify"], true],
  ])("%s", async (_name, state, replies, commands, shown) => {
    const fake = fakeHost(replies);
    const bridge = createDesktopBridge(fake.host, () => ({ permission: state }));
    expect(await bridge.notifications.show({ title: " Done ", body: "", id: 3 })).toBe(shown);
    expect(fake.calls.map((c) => c.command)).toEqual(commands);
    if (shown) expect(fake.calls.at(-1)!.args).toEqual({ title: "Done" });
  });
});

describe("browser fallback", () => {
  it("fails every engine operation with the desktop-app message and stores nothing", async () => {
    const b = createBrowserFallback(window).fmodMigration;
    const inv = inventory("target", []);
    const replies = await Promise.all([
      b.analyzeProject({ label: "target", projectPath: "/x" }),
      b.compareProjects({ donorInventory: inv, targetInventory: inv }),
      b.createPlan({ donorInventory: inv, targetInventory: inv }),
      b.applyMigration({}),
      b.studioCheck(),
      b.checkModBanks({ modFolder: "a", gameFolder: "b" }),
    ]);
    for (const reply of replies) expect(reply).toEqual({ success: false, error: DESKTOP_APP_REQUIRED_ERROR });
    expect(await b.studioInfo()).toEqual({ found: false, version: "", wanted: "" });
    expect(await b.selectProjectFolder("x")).toBeNull();
    expect(await b.gameFolder()).toBe("");
  });

  it("answers window and update operations without effect", async () => {
    const b = createBrowserFallback(window);
    expect(
      await Promise.all([
        b.ui.minimizeWindow(),
        b.ui.toggleMaximizeWindow(),
        b.ui.closeWindow(),
        b.ui.notifyInitialViewReady(),
      ]),
    ).toEqual([false, false, false, true]);
    expect(await b.updates.getStatus()).toEqual({ state: "idle", supported: false });
    const handler = vi.fn();
    b.ui.onCloseRequested(handler)();
    expect(handler).not.toHaveBeenCalled();
  });

  it("zooms the body so that it still fills the window", () => {
    createBrowserFallback(window).ui.setZoomFactor(80);
    expect(document.body.style.getPropertyValue("zoom")).toBe("80%");
    expect(document.body.style.width).toBe("125%");
    createBrowserFallback(window).ui.setZoomFactor(5);
    expect(document.body.style.getPropertyValue("zoom")).toBe("10%");
  });
});
