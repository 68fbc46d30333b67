/** The page labels a manual text may name: `{{load}}` shows the load button's own text. */
export const MANUAL_TOKEN_KEYS: Readonly<Record<string, string>> = {
  advanced: "fmodMigration.mode.advanced",
  aggressive: "fmodMigration.scope.aggressive",
  all: "fmodMigration.eventScope.all",
  analyze: "fmodMigration.analyzeButton",
  applyCopy: "fmodMigration.applyButton",
  banks: "fmodMigration.eventScope.banks",
  cancel: "common.cancel",
  changes: "fmodMigration.scope.changes",
  choose: "fmodMigration.choices.title",
  copy: "fmodMigration.applyMode.copy",
  details: "fmodMigration.details",
  direct: "fmodMigration.applyMode.direct",
  donor: "fmodMigration.donorTitle",
  errorFolderMissing: "fmodMigration.engine.projectFolderMissing",
  errorNotAProject: "fmodMigration.engine.notAProject",
  errorNothingToApply: "fmodMigration.engine.nothingToApply",
  folders: "fmodMigration.eventScope.event_folders",
  kinds: "fmodMigration.kinds.title",
  leftBehind: "fmodMigration.leftBehind.title",
  load: "fmodMigration.loadProjectsButton",
  manifest: "fmodMigration.openManifest",
  migrate: "fmodMigration.simple.migrate",
  modeTitle: "fmodMigration.mode.title",
  openOutput: "fmodMigration.openOutput",
  output: "fmodMigration.outputTitle",
  plan: "fmodMigration.planTitle",
  replace: "fmodMigration.leftBehind.replace",
  select: "common.select",
  simple: "fmodMigration.mode.simple",
  studio: "fmodMigration.studioCheck.button",
  target: "fmodMigration.targetTitle",
  updatePlan: "fmodMigration.choices.update",
};

export type ManualPiece = { kind: "text"; text: string } | { kind: "token"; name: string; key: string };

const TOKEN_SPLIT = /(\{\{\w+\}\})/;
const WHOLE_TOKEN = /^\{\{(\w+)\}\}$/;

/** Splits a manual text into plain runs and known tokens; an unknown token stays as written. */
export function splitManualText(text: string): ManualPiece[] {
  const pieces: ManualPiece[] = [];
  for (const part of text.split(TOKEN_SPLIT)) {
    if (part === "") continue;
    const name = WHOLE_TOKEN.exec(part)?.[1];
    const key = name !== undefined && Object.hasOwn(MANUAL_TOKEN_KEYS, name) ? MANUAL_TOKEN_KEYS[name] : undefined;
    if (name !== undefined && key !== undefined) {
      pieces.push({ kind: "token", name, key });
      continue;
    }
    const last = pieces[pieces.length - 1];
    if (last?.kind === "text") last.text += part;
    else pieces.push({ kind: "text", text: part });
  }
  return pieces;
}
