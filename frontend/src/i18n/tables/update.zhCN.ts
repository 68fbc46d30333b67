import type { Dictionary } from "../types";

export const ZH_CN_UPDATE: Dictionary = {
  "appUpdate.title": "更新",
  "appUpdate.titleVersion": "更新 {{version}}",
  "appUpdate.downloading": "正在后台下载：{{percent}}%",
  "appUpdate.ready": "已就绪。点击即可重启并更新。",
  "appUpdate.blocked": "请先完成当前步骤再更新。",
  "appUpdate.installing": "正在安装…",
};
