import type { Dictionary } from "../types";

export const JA_UPDATE: Dictionary = {
  "appUpdate.title": "アップデート",
  "appUpdate.titleVersion": "アップデート {{version}}",
  "appUpdate.downloading": "バックグラウンドでダウンロード中：{{percent}}%",
  "appUpdate.ready": "準備ができました。クリックすると再起動してアップデートします。",
  "appUpdate.blocked": "アップデートする前に現在の処理を終えてください。",
  "appUpdate.installing": "インストール中…",
};
