import { Check } from "lucide-react";
import { leftBehindKindKey, leftBehindReasonKey } from "../engine-text/labels";
import { translateReference } from "../engine-text/messages";
import { formatNumber, type Translate } from "../i18n";
import type { LeftBehindItem } from "../types/records";

export const LEFT_BEHIND_ROW_LIMIT = 80;
export const TRANSLATED_DETAIL_REASONS: readonly string[] = ["needs_missing", "kept_routing"];

export interface LeftBehindListProps {
  items: readonly LeftBehindItem[] | undefined;
  chosen?: ReadonlySet<string>;
  onToggleReplace?: (relativePath: string) => void;
  replaceHint?: boolean;
  disabled?: boolean;
  language: string;
  t: Translate;
}

function reasonText(item: LeftBehindItem, t: Translate): string {
  const translate = TRANSLATED_DETAIL_REASONS.includes(item.reason);
  const names = (item.detail ?? []).map((entry) => (translate ? translateReference(t, entry) : entry)).join(", ");
  return t(leftBehindReasonKey(item.reason), { names });
}

export function LeftBehindList({
  items,
  chosen,
  onToggleReplace,
  replaceHint = false,
  disabled = false,
  language,
  t,
}: LeftBehindListProps) {
  const list = items ?? [];
  if (list.length === 0) return null;
  const shown = list.slice(0, LEFT_BEHIND_ROW_LIMIT);
  return (
    <div className="qv-mig-left" data-testid="left-behind">
      <p className="qv-label">
        {t("fmodMigration.leftBehind.title")} <span className="qv-chip">{formatNumber(list.length, language)}</span>
      </p>
      <ul className="qv-fmod-list">
        {shown.map((item) => {
          const on = chosen?.has(item.relativePath) ?? false;
          const toggles = item.canReplace && onToggleReplace !== undefined;
          return (
            <li key={item.relativePath} className="qv-fmod-list__item" data-path={item.relativePath}>
              <div className="qv-mig-row">
                <span className="qv-chip">{t(leftBehindKindKey(item.kind))}</span>
                <strong className="qv-fmod-list__path">{item.name || item.relativePath}</strong>
                {toggles && (
                  <label className="qv-mig-replace">
                    <span>{t("fmodMigration.leftBehind.replace")}</span>
                    <button
                      type="button"
                      role="checkbox"
                      aria-checked={on}
                      aria-label={t("fmodMigration.leftBehind.replace")}
                      className={`qv-fmod-check${on ? " is-on" : ""}`}
                      disabled={disabled}
                      onClick={() => onToggleReplace(item.relativePath)}
                    >
                      <Check aria-hidden="true" />
                    </button>
                  </label>
                )}
              </div>
              <p className="qv-fmod-list__sub">
                {on ? t("fmodMigration.leftBehind.replaceNote") : reasonText(item, t)}
              </p>
              {!on && item.canReplace && replaceHint && !onToggleReplace && (
                <p className="qv-fmod-list__sub qv-mig-hint">{t("fmodMigration.leftBehind.canReplaceHint")}</p>
              )}
            </li>
          );
        })}
      </ul>
      {list.length > LEFT_BEHIND_ROW_LIMIT && (
        <p className="qv-mig-note">
          {t("fmodMigration.leftBehind.more", { count: formatNumber(list.length - LEFT_BEHIND_ROW_LIMIT, language) })}
        </p>
      )}
    </div>
  );
}
