import type { Dictionary } from "../types";

// Terms kept the same throughout: 新プロジェクト / 旧プロジェクト, イベント, バンク, バス, プリセット,
// プラン, 出力フォルダー, バックアップ, マニフェスト, 移行, 適用, 範囲, ベース版; "チェック" is the run in
// FMOD Studio, "検証" the validation of an apply.
export const JA_ENGINE_TRANSLATIONS: Dictionary = {
  "configs.notificationFmodMigration": "移行の通知",
  "configs.notificationFmodMigrationDescription": "読み込み、分析、移行が終わったときに通知します。",
  "fmodMigration.baseline": "ベース版：{{date}}",
  "fmodMigration.details": "詳細",
  "fmodMigration.bankCheck.title": "バンクのチェック",
  "fmodMigration.bankCheck.note": "MOD のバンクをゲームのバンクと比較します。",
  "fmodMigration.bankCheck.banksLabel": "MOD のバンクフォルダー",
  "fmodMigration.bankCheck.banksHelper": "MOD がビルドするバンクの入ったフォルダーです。",
  "fmodMigration.bankCheck.gameLabel": "ゲームフォルダー",
  "fmodMigration.bankCheck.gameHelper": "War Thunder のフォルダーです。",
  "fmodMigration.bankCheck.placeholder": "フォルダーを選択",
  "fmodMigration.bankCheck.button": "バンクをチェック",
  "fmodMigration.bankCheck.checking": "バンクをチェック中",
  "fmodMigration.bankCheck.summary": "イベント{{events}}件、新規{{added}}件、変更{{changed}}件",
  "fmodMigration.bankCheck.outdatedTitle": "古いバンク",
  "fmodMigration.bankCheck.upToDate": "バンクは最新です。",
  "fmodMigration.bankCheck.reason.otherProject": "別のプロジェクトからビルド（{{count}}）",
  "fmodMigration.bankCheck.reason.formatVersion": "古いバンク形式（{{count}}）",
  "fmodMigration.bankCheck.reason.silentEvents": "無音のイベント（{{count}}）",
  "fmodMigration.bankCheck.reason.oldMixer": "古いミキサー（{{count}}）",
  "fmodMigration.bankCheck.reason.fewerVariations": "バリエーションの減少（{{count}}）",
  "fmodMigration.bankCheck.newSounds": "新しいサウンド",
  "fmodMigration.bankCheck.sounds": "サウンド{{count}}個",
  "fmodMigration.bankCheck.soundsFromTo": "サウンド{{before}}個→{{after}}個",
  "fmodMigration.bankCheck.error": "バンクをチェックできませんでした。",
  "fmodMigration.bankCheck.changedEvents": "変更されたイベント",
  "fmodMigration.dialog.selectProject": "FMOD プロジェクトを選択",
  "fmodMigration.dialog.selectOutput": "出力フォルダーを選択",
  "fmodMigration.dialog.selectBanks": "バンクフォルダーを選択",
  "fmodMigration.dialog.selectGame": "War Thunder のフォルダーを選択",
  "fmodMigration.engine.projectsChanged":
    "読み込んだ後にプロジェクトが変更されました。もう一度プロジェクトを読み込んでください。",
  "fmodMigration.engine.banksFolderMissing": "バンクフォルダーが見つかりません。",
  "fmodMigration.engine.gameFolderMissing": "ゲームフォルダーが見つかりません。",
  "fmodMigration.engine.analyzeFailed": "FMOD プロジェクトを読み込めませんでした。",
  "fmodMigration.engine.compareNeedsBoth": "比較する前に両方のプロジェクトを読み込んでください。",
  "fmodMigration.engine.planNeedsBoth": "プランを作成する前に両方のプロジェクトを読み込んでください。",
  "fmodMigration.engine.projectFolderMissing": "FMOD プロジェクトのフォルダーが見つかりません。",
  "fmodMigration.engine.notAProject":
    "選択したフォルダーは FMOD プロジェクトではないようです。Metadata/Event が見つかりません。",
  "fmodMigration.engine.outputInsideProject": "出力フォルダーは新プロジェクトや旧プロジェクトの中には置けません。",
  "fmodMigration.engine.sameProject": "新プロジェクトと旧プロジェクトには別々のフォルダーを指定してください。",
  "fmodMigration.engine.nothingToApply": "適用するものがありません。プランに操作が含まれていません。",
  "fmodMigration.engine.studioCheckRunning": "FMOD Studio でのチェックがすでに実行中です。",
  "fmodMigration.engine.noFspro": "フォルダーに .fspro ファイルがありません。",
  "fmodMigration.engine.cancelled": "キャンセルしました。",
  "fmodMigration.engine.bankCheckOff": "バンクのチェックは無効になっています。",
  "fmodMigration.engine.noCopyToCheck": "チェックできる移行済みのコピーがありません。",
  "fmodMigration.engine.pathBlocked": "プロジェクト外のパスをブロックしました：{{path}}",
  "fmodMigration.engine.studioNotFound": "FMOD Studio {{version}} が見つかりません。",
  "fmodMigration.engine.studioClosed": "チェックが終わる前に FMOD Studio が終了しました。{{detail}}",
  "fmodMigration.engine.fileExists": "{{path}}：ファイルがすでに存在します。",
  "fmodMigration.engine.copyOfInterruptedApply":
    "新しいプロジェクトには中断された直接適用が残っています。コピーする前に、直接適用を実行して復元してください：{{path}}",
  "fmodMigration.engine.copyFolderLeft": "{{error}} コピーのフォルダーが残っています：{{path}}",
  "fmodMigration.engine.restoreChangedFiles":
    "以前の直接適用が中断され、その後に次のファイルが変更されました：{{files}}。何も復元も削除もしていません。これらのファイルを確認し、記録 {{record}} を削除してから、もう一度適用してください。",
  "fmodMigration.engine.restoreRecordMismatch":
    "以前の直接適用が中断されましたが、その記録はこのプロジェクトと一致しません：{{name}}。何も復元も削除もしていません。プロジェクトを確認し、記録 {{record}} を削除してから、もう一度適用してください。",
  "fmodMigration.engine.restoreOldRecord":
    "以前の直接適用が中断されましたが、その記録は古いバージョンのもので、何が書き込まれたかがわかりません。何も復元も削除もしていません。プロジェクトを確認し、記録 {{record}} を削除してから、もう一度適用してください。",
  "fmodMigration.engine.interruptedNotRestored":
    "以前の直接適用が中断され、プロジェクトを復元できませんでした：{{detail}}",
  "fmodMigration.engine.failedRestored": "{{error}} プロジェクトはバックアップから復元されました。",
  "fmodMigration.engine.failedRestoreFailed": "{{error}} バックアップからの復元に失敗しました：{{detail}}",
  "fmodMigration.error.studioCheck": "FMOD Studio でコピーをチェックできませんでした。",
  "fmodMigration.eventScope.changesSummary": "範囲内のイベント{{total}}件、うち{{common}}件は自分で変更したもの",
  "fmodMigration.notification.projectsLoaded": "新プロジェクトと旧プロジェクトの読み込みが完了しました。",
  "fmodMigration.notification.analysisComplete": "分析が完了しました。移行プランを確認できます。",
  "fmodMigration.notification.migrationComplete": "移行と検証が完了しました。",
  "fmodMigration.op.check": "FMOD Studio でチェック中",
  "fmodMigration.phase.planReferences": "イベントの参照を確認中",
  "fmodMigration.phase.planCompare": "新プロジェクトと比較中",
  "fmodMigration.phase.planCheck": "プランを確認中",
  "fmodMigration.phase.restoreProject": "中断された適用からプロジェクトを復元中",
  "fmodMigration.plan.identical": "すでに同一",
  "fmodMigration.plan.brokenRefs": "参照切れのイベント",
  "fmodMigration.plan.createdEvents": "自分で作成したイベント",
  "fmodMigration.plan.summary":
    "イベント{{events}}件とオーディオファイル{{audio}}件を新プロジェクトに移行します（{{size}}）。",
  "fmodMigration.reason.destinationConflict": "このプランでは、同じ移行先に別のソースがすでに割り当てられています。",
  "fmodMigration.reason.missingTargetKey":
    "ProgrammerSound のキーに対応する AudioTable が新プロジェクトのバンクにありません。",
  "fmodMigration.reason.missingSource": "旧プロジェクトに対応するオーディオソースが見つかりませんでした。",
  "fmodMigration.reason.ambiguousSource": "旧プロジェクトに対応するオーディオソースが複数見つかりました。",
  "fmodMigration.reason.directIncomplete":
    "旧イベントには新イベントよりもファイルのないオーディオが多くあります。それでもイベントは移植され、存在するファイルはコピーされます。",
  "fmodMigration.reason.transplantUnsafe":
    "古いイベントのファイルが有効な XML ではありません（途中で切れているか破損しています）。このイベントは移行されませんでした。",
  "fmodMigration.reason.referencesMissing":
    "旧イベントが新プロジェクトにないオブジェクトを参照しています（{{names}}）。",
  "fmodMigration.reason.createdReferencesMissing":
    "自分で作成したイベントが新プロジェクトにないオブジェクトを参照しています（{{names}}）。",
  "fmodMigration.reason.automationLeftOut":
    "新プロジェクトのプリセットにはもうないオートメーショントラックを除いて、イベントを移行しました（{{names}}）。",
  "fmodMigration.risk.high": "高リスク",
  "fmodMigration.skip.missingTargetKey": "キーの移行先なし",
  "fmodMigration.skip.ambiguousSource": "ソースが曖昧",
  "fmodMigration.skip.missingSource": "ソースなし",
  "fmodMigration.skip.destinationConflict": "競合",
  "fmodMigration.skip.directIncomplete": "直接参照のファイル不足",
  "fmodMigration.skip.transplantUnsafe": "安全に移植できない",
  "fmodMigration.skip.unchanged": "変更なし",
  "fmodMigration.skip.referencesMissing": "参照先なし",
  "fmodMigration.skip.automationLeftOut": "オートメーションを除外",
  "fmodMigration.skip.unknown": "スキップ",
  "fmodMigration.source.sameTable": "同じ AudioTable",
  "fmodMigration.source.uniqueKey": "一意のキー",
  "fmodMigration.source.sameFolderName": "同じフォルダー",
  "fmodMigration.source.cachePdc": "PDC キャッシュ",
  "fmodMigration.source.directAsset": "直接アセット",
  "fmodMigration.source.audioMetadata": "オーディオメタデータ",
  "fmodMigration.source.eventXml": "イベント XML",
  "fmodMigration.source.userObject": "自分のオブジェクト",
  "fmodMigration.source.baseObject": "旧バージョンのプリセット",
  "fmodMigration.source.unknown": "ソース",
  "fmodMigration.strategy.audioTable": "AudioTable",
  "fmodMigration.strategy.directReview": "直接確認",
  "fmodMigration.strategy.manual": "手動",
  "fmodMigration.strategy.preserve": "維持",
  "fmodMigration.strategy.reviewKeys": "キーを確認",
  "fmodMigration.strategy.unknown": "方針",
  "fmodMigration.studioCheck.button": "FMOD Studio でチェック",
  "fmodMigration.studioCheck.hint":
    "FMOD Studio {{version}} でコピー全体を開いています。HDD では15～20分ほどかかります。",
  "fmodMigration.studioCheck.ok":
    "FMOD Studio {{version}} でコピーを開きました（{{time}}）。移行したイベント{{events}}件はすべて読み込まれ、それらのサウンド{{sounds}}件は実在するオーディオファイルを参照しています。",
  "fmodMigration.studioCheck.problems":
    "FMOD Studio {{version}} でコピーを開きましたが、移行したイベントのうち{{notFound}}件が読み込まれず、サウンド{{noAudio}}件にオーディオがなく、オーディオファイル{{missingAsset}}件が見つかりません。",
  "fmodMigration.studioCheck.incomplete":
    "FMOD Studio {{version}} でコピーを開きましたが、チェックの一部が失敗しました（{{error}}）。",
  "fmodMigration.studioCheck.notInstalled":
    "この PC には FMOD Studio {{version}} がインストールされていないため、ここからコピーをチェックすることはできません。",
  "fmodMigration.validation.missingReferences":
    "移植したイベント{{count}}件が、結果に存在しないオブジェクトを参照しています。使用する前に FMOD Studio でプロジェクトを開いて確認してください。",
  "fmodMigration.validation.malformedFiles":
    "結果のメタデータファイル{{count}}件が有効な XML ではありません（途中で切れているか破損しています）。修正するまで FMOD Studio はプロジェクトを開けません。一覧はマニフェストにあります。",
  "fmodMigration.validation.danglingReferences":
    "書き込んだファイルの参照{{count}}件が、結果に存在しないオブジェクトを指しています。FMOD Studio では欠落として報告されます。一覧はマニフェストにあります。",
  "fmodMigration.validation.missingAssets":
    "持ち込んだオーディオファイル{{count}}件が、結果にないサウンドを指しています。一覧はマニフェストにあります。",
  "fmodMigration.validation.allGood": "問題ありません。移行したイベント{{events}}件はすべてプランどおりになりました。",
  "fmodMigration.validation.someDifferent":
    "移行したイベントのうち{{count}}件がプランと異なります。該当するイベントはマニフェストに記載されています。",
};
