// Locale keys of the engine's codes. Lookups use own properties only, so a code such as
// "constructor" is an unknown code like any other.

export const STRATEGY_KEYS: Readonly<Record<string, string>> = {
  audio_table_migration_candidate: "fmodMigration.strategy.audioTable",
  direct_event_compare_candidate: "fmodMigration.strategy.directReview",
  manual_transplant_candidate: "fmodMigration.strategy.manual",
  manual_review_empty_target: "fmodMigration.strategy.manual",
  preserve_target: "fmodMigration.strategy.preserve",
  preserve_target_donor_direct_incomplete: "fmodMigration.strategy.preserve",
  preserve_target_no_donor_direct: "fmodMigration.strategy.preserve",
  preserve_target_programmer_no_keys: "fmodMigration.strategy.reviewKeys",
};

export const SOURCE_KIND_KEYS: Readonly<Record<string, string>> = {
  donor_audio_table_same_source: "fmodMigration.source.sameTable",
  donor_audio_table_unique_key: "fmodMigration.source.uniqueKey",
  donor_asset_same_source_basename: "fmodMigration.source.sameFolderName",
  donor_cache_pdc: "fmodMigration.source.cachePdc",
  donor_direct_asset: "fmodMigration.source.directAsset",
  donor_audiofile_metadata: "fmodMigration.source.audioMetadata",
  donor_event_xml: "fmodMigration.source.eventXml",
  donor_user_object: "fmodMigration.source.userObject",
  donor_base_object: "fmodMigration.source.baseObject",
  donor_nested_event: "fmodMigration.source.nestedEvent",
  donor_replacing_object: "fmodMigration.source.replacingObject",
  donor_audio_table_changed: "fmodMigration.source.changedLine",
};

export const SKIP_CODE_KEYS: Readonly<Record<string, string>> = {
  target_key_missing_from_audio_table: "fmodMigration.skip.missingTargetKey",
  donor_source_ambiguous: "fmodMigration.skip.ambiguousSource",
  donor_source_missing: "fmodMigration.skip.missingSource",
  destination_conflict: "fmodMigration.skip.destinationConflict",
  donor_direct_incomplete: "fmodMigration.skip.directIncomplete",
  event_references_missing: "fmodMigration.skip.referencesMissing",
  automation_left_out: "fmodMigration.skip.automationLeftOut",
  // The plan skips a donor event whose file is not well-formed XML with this code.
  event_transplant_unsafe: "fmodMigration.skip.transplantUnsafe",
};

export const LEFT_BEHIND_KINDS = [
  "Event",
  "EffectPreset",
  "ParameterPreset",
  "Group",
  "Return",
  "VCA",
  "Snapshot",
  "Bank",
  "AudioTable",
] as const;

/** Relationship word at the start of a reference description, to its key suffix. */
export const REFERENCE_WORDS: Readonly<Record<string, string>> = {
  audioFile: "audio",
  automator: "automation",
  banks: "bank",
  commandTarget: "commandTarget",
  effect: "effect",
  effects: "effect",
  event: "event",
  folder: "folder",
  output: "output",
  parameter: "parameter",
  parameters: "parameter",
  preset: "preset",
  snapshot: "snapshot",
  snapshots: "snapshot",
};

const keyIn = (table: Readonly<Record<string, string>>, code: unknown, fallback: string) =>
  typeof code === "string" && Object.hasOwn(table, code) ? table[code] : fallback;

export const strategyKey = (strategy: unknown) => keyIn(STRATEGY_KEYS, strategy, "fmodMigration.strategy.unknown");
export const sourceKindKey = (kind: unknown) => keyIn(SOURCE_KIND_KEYS, kind, "fmodMigration.source.unknown");
export const skipCodeKey = (code: unknown) => keyIn(SKIP_CODE_KEYS, code, "fmodMigration.skip.unknown");
export const riskKey = (risk: unknown) => `fmodMigration.risk.${String(risk)}`;
export const leftBehindReasonKey = (reason: unknown) => `fmodMigration.leftBehind.reason.${String(reason)}`;

export function leftBehindKindKey(kind: unknown): string {
  return (LEFT_BEHIND_KINDS as readonly unknown[]).includes(kind)
    ? `fmodMigration.leftBehind.kind.${String(kind)}`
    : "fmodMigration.leftBehind.kind.other";
}
