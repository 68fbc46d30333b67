import type { Dictionary } from "../types";

export const JA_MODE: Dictionary = {
  "fmodMigration.choices.title": "イベントごとの選択",
  "fmodMigration.choices.search": "イベントを検索",
  "fmodMigration.choices.count": "{{total}}件中{{selected}}件のイベントを移行",
  "fmodMigration.choices.none": "プランにイベントがありません。",
  "fmodMigration.choices.stale": "選択が変わりました。移行するにはプランを更新してください。",
  "fmodMigration.choices.update": "プランを更新",
  "fmodMigration.kinds.title": "変更の種類",
  "fmodMigration.kinds.events": "編集・作成したイベント",
  "fmodMigration.kinds.objects": "プリセット、バス、その他のオブジェクト",
  "fmodMigration.kinds.note": "移行するイベントが使っているものは、ここでの選択にかかわらず一緒に移行されます。",
  "fmodMigration.leftBehind.title": "移行されなかったもの",
  "fmodMigration.leftBehind.allCame": "変更したものはすべて移行されました。",
  "fmodMigration.leftBehind.kind.Event": "イベント",
  "fmodMigration.leftBehind.kind.EffectPreset": "エフェクトプリセット",
  "fmodMigration.leftBehind.kind.ParameterPreset": "パラメーター",
  "fmodMigration.leftBehind.kind.Group": "バス",
  "fmodMigration.leftBehind.kind.Return": "リターン",
  "fmodMigration.leftBehind.kind.VCA": "VCA",
  "fmodMigration.leftBehind.kind.Snapshot": "スナップショット",
  "fmodMigration.leftBehind.kind.Bank": "バンク",
  "fmodMigration.leftBehind.kind.AudioTable": "セリフ",
  "fmodMigration.leftBehind.kind.other": "プロジェクトファイル",
  "fmodMigration.leftBehind.reason.kept_new":
    "新プロジェクト側のバージョンを残しました。編集内容は移行されていません。",
  "fmodMigration.leftBehind.reason.needs_missing": "新プロジェクトにないものが必要です：{{names}}。",
  "fmodMigration.leftBehind.reason.not_written":
    "移行では書き込まないプロジェクトのリストにあります。移行後のプロジェクトで手作業でやり直してください。",
  "fmodMigration.leftBehind.reason.moved":
    "新プロジェクトではこのイベントの名前かフォルダーが異なります。新プロジェクト側のまま残されています。",
  "fmodMigration.leftBehind.reason.without_automation":
    "新プロジェクトのプリセットにはもうないオートメーショントラックを除いて移行されました：{{names}}。",
  "fmodMigration.leftBehind.reason.kept_routing":
    "新プロジェクトのルーティングのまま移行されました。このバスに必要なものが新プロジェクトにありません（{{names}}）。",
  "fmodMigration.leftBehind.reason.no_table": "このセリフのフォルダーを読む AudioTable が新プロジェクトにありません。",
  "fmodMigration.leftBehind.reason.other_format": "新プロジェクトではこのセリフが別のオーディオ形式になっています。",
  "fmodMigration.leftBehind.replace": "自分のバージョンを使う",
  "fmodMigration.leftBehind.replaceNote":
    "新プロジェクトのものが自分のバージョンに置き換わり、このオブジェクトを使う Gaijin のイベントも自分のバージョンを使うようになります。",
  "fmodMigration.leftBehind.canReplaceHint": "詳細モードでは自分のバージョンを使えます。",
  "fmodMigration.leftBehind.more": "ほか{{count}}件はマニフェストに記載されています。",
  "fmodMigration.mode.title": "モード",
  "fmodMigration.mode.advancedNote":
    "移行する内容と対象イベントを選び、プランを確認して、適用する前に項目ごとに決められます。",
  "fmodMigration.mode.simple": "シンプル",
  "fmodMigration.mode.advanced": "詳細",
  "fmodMigration.reference.automation": "オートメーション",
  "fmodMigration.reference.audio": "オーディオファイル",
  "fmodMigration.reference.bank": "バンク",
  "fmodMigration.reference.commandTarget": "コマンドの対象",
  "fmodMigration.reference.effect": "エフェクト",
  "fmodMigration.reference.event": "イベント",
  "fmodMigration.reference.folder": "フォルダー",
  "fmodMigration.reference.output": "出力バス",
  "fmodMigration.reference.parameter": "パラメーター",
  "fmodMigration.reference.preset": "プリセット",
  "fmodMigration.reference.snapshot": "スナップショット",
  "fmodMigration.simple.promise":
    "旧プロジェクトで作成・編集したものを移行します。手を付けていないものは、Gaijin のアップデートが入った新プロジェクトのままです。",
  "fmodMigration.simple.copyNote": "どちらのプロジェクトも変更されず、結果はコピーとして作成されます。",
  "fmodMigration.simple.migrate": "移行",
  "fmodMigration.simple.migrating": "移行中",
  "fmodMigration.simple.came":
    "変更したイベント{{events}}件とオーディオファイル{{audio}}件を移行しました（{{size}}）。",
  "fmodMigration.simple.noBaseline":
    "このプロジェクトで何を変更したのか判別できませんでした。ファイルに共通するダウンロード日付がありません。詳細モードでは移行する内容を自分で選べます。",
  "fmodMigration.simple.nothingToBring": "変更したものはどれも新プロジェクトと同じです。移行するものはありません。",
  "fmodMigration.source.nestedEvent": "ネストされたイベント",
  "fmodMigration.source.replacingObject": "自分のバージョン",
  "fmodMigration.source.changedLine": "差し替えたセリフ",
};
