// The records the page receives from the engine and the host, with the fields the page reads.
// Fields the page never reads are still typed where the engine always sends them, so that
// recorded replies type-check as they are.

export type Count = number;

export interface ProjectSummary {
  assetFileCount: Count;
  assetTotalBytes: Count;
  audioFileMetadataCount: Count;
  audioTableCount: Count;
  bankCount: Count;
  cachePdcCount: Count;
  directAudioRefHealth: Record<string, Count>;
  directAudioRefsTotal: Count;
  directAudioRefsUnique: Count;
  eventCount: Count;
  eventFolderCount: Count;
  eventPathsDuplicateCount: Count;
  eventsWithBank: Count;
  eventsWithoutBank: Count;
  missingFolderCount: Count;
  programmerSoundObjects: Count;
  uniqueProgrammerKeys: Count;
}

export interface EventRecord {
  changedSinceBaseline?: true;
  id: string;
  path: string;
  name: string;
  folder: string;
  folderId: string | null;
  file: string;
  banks: string[];
  bankNames: string[];
  soundSignature: string;
  classCounts: Record<string, Count>;
  directAudioAssets: unknown;
  directAudioRefs: unknown;
  directAudioRefHealth: Record<string, Count>;
  programmerNames: string[];
}

export interface DateBaseline {
  timeMs: number;
  share: number;
  sampleSize: Count;
  spanMs?: number;
}

export interface UserChanges {
  audioFiles: { id: string; assetPath: string; assetExists: boolean }[];
  events: Count;
  otherMetadata: Record<string, Count>;
  objects: { relativePath: string; folder: string }[];
  tableFiles: { key: string; file: string; sourceDirectory: string; bank: string; bankId: string }[];
  assetDatesKnown: boolean;
}

export interface AudioTableRecord {
  bank: string;
  bankId: string;
  id: string;
  includeSubDirectories: string;
  sourceDirectory: string;
  sourceExists: boolean;
  fileCount: Count;
}

export interface AudioTableKeyEntry {
  audioTableId: string;
  bank: string;
  bankId: string;
  file: string;
  sourceDirectory: string;
}

export interface ProjectInventory {
  label: string;
  projectPath: string;
  readmeFmodVersion: string;
  summary: ProjectSummary;
  audioTables: AudioTableRecord[];
  audioTableKeyIndex: Record<string, AudioTableKeyEntry[]>;
  assetFileIndexByBasename: Record<string, never>;
  baseline: DateBaseline | null;
  userChanges?: UserChanges;
  events: Record<string, EventRecord>;
}

export type Risk = "low" | "medium" | "high";

export type Strategy =
  | "audio_table_migration_candidate"
  | "direct_event_compare_candidate"
  | "manual_transplant_candidate"
  | "manual_review_empty_target"
  | "preserve_target"
  | "preserve_target_donor_direct_incomplete"
  | "preserve_target_no_donor_direct"
  | "preserve_target_programmer_no_keys";

export interface EventComparison {
  path: string;
  reason: string;
  risk: Risk | string;
  riskReasons: string[];
  sameBankSignature: boolean;
  sameGuid: boolean;
  sameSoundSignature: boolean;
  strategy: Strategy | string;
  target: unknown;
  donor: unknown;
  programmerKeys: unknown;
}

export interface ComparisonSummary {
  targetEvents: Count;
  commonEvents: Count;
  targetOnlyEvents: Count;
  donorOnlyEvents: Count;
  highRiskCommonEvents: Count;
  [count: string]: unknown;
}

export interface ProjectComparison {
  summary: ComparisonSummary;
  audioTableCandidates: EventComparison[];
  directEventCompareCandidates: EventComparison[];
  donorOnlySamples: { path: string; soundSignature: string }[];
  highRiskEvents: EventComparison[];
  targetOnlySamples: unknown[];
}

export type OperationKind =
  "event_xml" | "audiofile_metadata" | "direct_asset" | "cache_pdc" | "user_object" | "audio_table_file";

export interface PlanOperation {
  id: string;
  destinationExists: boolean;
  destinationRelativePath: string;
  destinationSize: Count;
  eventXmlPatch?: boolean;
  eventPaths: string[];
  operationKind: OperationKind | string;
  programmerKey?: string;
  reason?: string;
  sourceKind: string;
  sourceRelativePath: string;
  sourceSize: Count;
  targetAudioTableId?: string;
  targetBank?: string;
  targetBankId?: string;
  targetSourceDirectory?: string;
}

export interface SkippedItem {
  code: string;
  eventPath: string;
  programmerKey?: string;
  reason: string;
  targetSourceDirectory?: string;
}

export interface PlanSummary {
  bytesToCopy: Count;
  cachePdcOperations: Count;
  destinationConflicts: Count;
  directAssetOperations: Count;
  eventSelectionActive: boolean;
  eventSelectionMode: string;
  eventXmlOperations: Count;
  eventsConsidered: Count;
  filesToReplace: Count;
  metadataOperations: Count;
  onlyChanges: boolean;
  operations: Count;
  programmerKeys: Count;
  scope: string;
  skippedAmbiguousSource: Count;
  skippedDonorDirectIncomplete: Count;
  skippedEventReferencesMissing: Count;
  skippedEventTransplantUnsafe: Count;
  skippedMissingDonorSource: Count;
  skippedMissingTargetKey: Count;
  skippedUnchanged: Count;
  skippedTotal: Count;
  selectedCommonEvents: Count;
  tableTargets: Count;
  userObjectOperations: Count;
  createdEvents: Count;
  automationLeftOut: Count;
  leftBehind: Count;
}

export type LeftBehindReason =
  | "kept_new"
  | "needs_missing"
  | "not_written"
  | "moved"
  | "without_automation"
  | "kept_routing"
  | "no_table"
  | "other_format";

export interface LeftBehindItem {
  kind: string;
  name: string;
  relativePath: string;
  reason: LeftBehindReason | string;
  detail: string[];
  canReplace: boolean;
}

export interface MigrationPlan {
  id: string;
  createdAt: string;
  donorProjectPath: string;
  operationSamples: PlanOperation[];
  operations: PlanOperation[];
  skippedSamples: SkippedItem[];
  summary: PlanSummary;
  targetProjectPath: string;
  leftBehind: LeftBehindItem[];
}

export interface MigrationValidation {
  addedEventPaths: string[];
  addedUserEventPaths: string[];
  eventSurfaceUnchanged: boolean;
  missingEventPaths: string[];
  outputEventCount: Count;
  targetEventCount: Count;
  transplantedEventsWithMissingReferences: string[];
  identicalFilesSkipped: Count;
  transplantedEventCount: Count;
  transplantedEventsDifferentFromDonorSound: string[];
  transplantedEventsDifferentFromExpectedXml: string[];
  transplantedEventsExactMatch: Count;
  transplantedEventsMatchingDonorSound: Count;
  verifiedOutputFiles: Count;
  malformedMetadataFiles?: string[];
  danglingReferences?: { file: string; relationship: string; id: string }[];
  missingAssetFiles?: string[];
}

export type ApplyMode = "copy" | "direct";

export interface ApplyResult {
  appliedProjectPath: string;
  applyMode: ApplyMode;
  backupRootPath?: string;
  manifestPath: string;
  operationSamples: PlanOperation[];
  planSummary: PlanSummary;
  validation: MigrationValidation;
  leftBehind: LeftBehindItem[];
}

export type SelectionMode = "all" | "event_folders" | "banks";

export interface EventSelection {
  bankIds?: string[];
  bankNames?: string[];
  eventPathPrefixes?: string[];
  mode?: SelectionMode | string;
  leaveOut?: string[];
  excludedEventPaths?: string[];
  replacePaths?: string[];
}

export type MigrationScope = "changes" | "audio_table" | "aggressive";

export interface ApplyPayload {
  applyMode?: ApplyMode | string;
  donorProjectPath?: string;
  eventSelection?: EventSelection | null;
  outputRootPath?: string;
  planId?: string;
  scope?: MigrationScope | string;
  targetProjectPath?: string;
}

export type ProgressWorkflow = "analysis" | "plan" | "apply";

// One record of "fmod-migration:progress"; the command layer adds projectPath and the label.
export interface ProgressRecord {
  current?: Count;
  detail?: string;
  done?: boolean;
  label?: string;
  overallPercent?: Count;
  percent?: Count;
  phase: string;
  stageCount?: Count;
  stageIndex?: Count;
  stageKey?: string;
  total?: Count;
  workflow?: ProgressWorkflow | string;
  projectPath?: string;
}

export interface StudioCounts {
  [count: string]: number;
}

export interface StudioCheck {
  [field: string]: unknown;
}

export interface StudioInfo {
  found: boolean;
  version: string;
  wanted: string;
}

export type UpdateState = "idle" | "downloading" | "ready" | "error";

export interface UpdateStatus {
  availableVersion?: string;
  error?: string;
  progressPercent?: number;
  releaseNotes?: string;
  state: UpdateState | string;
  supported: boolean;
}

// The result envelope of the engine commands.
export type Envelope<Key extends string, Payload> =
  ({ success: true } & { [K in Key]: Payload }) | { success: false; error: string };

export type AnalyzeReply = Envelope<"inventory", ProjectInventory>;
export type CompareReply = Envelope<"comparison", ProjectComparison>;
export type PlanReply = Envelope<"plan", MigrationPlan>;
export type ApplyReply = Envelope<"result", ApplyResult>;
export type StudioCheckReply = Envelope<"check", StudioCheck>;
export type BankCheckReply = { success: false; error: string };
