import { X } from "lucide-react";
import { useEffect, useRef, type ReactNode } from "react";
import { DesktopBridge, type DesktopBridgeApi } from "../../bridge";
import { useLanguage, type Translate } from "../../i18n";
import { ImageViewer } from "../../media/ImageViewer";
import { MAX_IMAGE_ZOOM, MIN_IMAGE_ZOOM, useExpandedImage, type ExpandedImage } from "../../media/useExpandedImage";
import { CONTACT_HANDLE, LEGAL_URL } from "../../settings";
import { MANUAL_CONTENT } from "./content";
import type { ManualBlock, ManualRecord } from "./content/types";
import { manualImageUrl } from "./images";
import { splitManualText } from "./tokens";
import { useCopyContactHandle } from "./useCopyContactHandle";

export interface ManualPanelProps {
  onClose: () => void;
  bridge?: DesktopBridgeApi;
}

/** Space left above a section when the contents list scrolls to it. */
const SECTION_SCROLL_MARGIN = 8;

export function manualRecord(language: string): ManualRecord {
  return MANUAL_CONTENT[language] ?? MANUAL_CONTENT.en;
}

export function ManualText({ text, t }: { text: string; t: Translate }): ReactNode {
  return splitManualText(text).map((piece, index) =>
    piece.kind === "token" ? (
      <strong key={index} className="qv-manual__token" data-token={piece.name}>
        {t(piece.key)}
      </strong>
    ) : (
      piece.text
    ),
  );
}

function DiscordMark() {
  return (
    <svg
      className="qv-manual__discord-mark"
      viewBox="0 0 24 24"
      width="15"
      height="15"
      aria-hidden="true"
      focusable="false"
    >
      <path
        fill="currentColor"
        fillRule="evenodd"
        d="M8.3 4.6 9 6a13 13 0 0 1 6 0l.7-1.4a15 15 0 0 1 4 1.3C22.1 9.5 22.8 13 22.5 16.5a15 15 0 0 1-4.9 2.5l-1.1-1.8a9 9 0 0 0 1.7-.8l-.4-.3a11 11 0 0 1-11.6 0l-.4.3c.5.3 1.1.6 1.7.8L6.4 19a15 15 0 0 1-4.9-2.5C1.2 12.6 2 9.2 4.3 5.9a15 15 0 0 1 4-1.3ZM8.6 11a1.8 1.9 0 1 0 0 3.8 1.8 1.9 0 0 0 0-3.8Zm6.8 0a1.8 1.9 0 1 0 0 3.8 1.8 1.9 0 0 0 0-3.8Z"
      />
    </svg>
  );
}

function Block({
  block,
  language,
  record,
  t,
  open,
}: {
  block: ManualBlock;
  language: string;
  record: ManualRecord;
  t: Translate;
  open: (image: ExpandedImage) => void;
}) {
  if (block.kind === "text") {
    return (
      <p>
        <ManualText text={block.text} t={t} />
      </p>
    );
  }
  if (block.kind === "list") {
    return (
      <ul>
        {block.items.map((item, index) => (
          <li key={index}>
            <ManualText text={item} t={t} />
          </li>
        ))}
      </ul>
    );
  }
  const url = manualImageUrl(language, block.image);
  if (!url) return null;
  return (
    <figure className="qv-manual__figure">
      <button
        type="button"
        className="qv-manual__shot"
        title={record.enlarge}
        data-screen={block.image}
        onClick={() => open({ title: block.caption, url })}
      >
        <img src={url} alt={block.caption} loading="lazy" draggable={false} />
      </button>
      <figcaption>{block.caption}</figcaption>
    </figure>
  );
}

export default function ManualPanel({ onClose, bridge = DesktopBridge }: ManualPanelProps) {
  const { language, t } = useLanguage();
  const record = manualRecord(language);
  const viewer = useExpandedImage();
  const { copied, copy } = useCopyContactHandle(CONTACT_HANDLE);
  const bodyRef = useRef<HTMLDivElement | null>(null);

  // Escape first closes only the viewer: it holds its picture until 260 ms after its close.
  const holdsPicture = useRef(false);
  holdsPicture.current = viewer.expandedImage !== null;
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !holdsPicture.current) latestClose.current();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  const goTo = (id: string) => {
    const body = bodyRef.current;
    const section = document.getElementById(`manual-${id}`);
    if (!body || !section) return;
    const top =
      section.getBoundingClientRect().top - body.getBoundingClientRect().top + body.scrollTop - SECTION_SCROLL_MARGIN;
    body.scrollTo({ top, behavior: "smooth" });
  };

  return (
    <aside className="qv-manual" aria-label={record.title} data-testid="manual-panel">
      <div className="qv-manual__head">
        <h2 className="qv-manual__title">{record.title}</h2>
        <button
          type="button"
          className="qv-btn qv-btn--ghost qv-btn--icon"
          title={record.close}
          aria-label={record.close}
          onClick={onClose}
        >
          <X aria-hidden="true" />
        </button>
      </div>
      <div className="qv-manual__body" ref={bodyRef}>
        <nav className="qv-manual__contents" aria-label={record.title}>
          {record.sections.map((section) => (
            <button key={section.id} type="button" data-section={section.id} onClick={() => goTo(section.id)}>
              {section.title}
            </button>
          ))}
        </nav>
        {record.sections.map((section) => (
          <section key={section.id} id={`manual-${section.id}`} className="qv-manual__section">
            <h3>{section.title}</h3>
            {section.blocks.map((block, index) => (
              <Block
                key={index}
                block={block}
                language={language}
                record={record}
                t={t}
                open={viewer.openExpandedImage}
              />
            ))}
          </section>
        ))}
        <div className="qv-manual__legal">
          <button type="button" onClick={() => void bridge.system.openUrl(LEGAL_URL).catch(() => undefined)}>
            {record.legal}
          </button>
          <button
            type="button"
            className="qv-manual__discord"
            title={record.discordCopy}
            aria-label={`Discord: ${CONTACT_HANDLE}. ${record.discordCopy}`}
            onClick={() => void copy()}
          >
            <DiscordMark />
            <span>{CONTACT_HANDLE}</span>
            {copied && (
              <span className="qv-manual__copied" role="status">
                {record.discordCopied}
              </span>
            )}
          </button>
        </div>
      </div>
      <ImageViewer
        image={viewer.expandedImage}
        imageRef={viewer.expandedImageElementRef}
        visible={viewer.isExpandedImageVisible}
        zoom={viewer.expandedImageZoom}
        zoomLabel={viewer.expandedImageZoomLabel}
        minZoom={MIN_IMAGE_ZOOM}
        maxZoom={MAX_IMAGE_ZOOM}
        controlsVisible={viewer.isExpandedImageZoomControlsVisible}
        onClose={viewer.closeExpandedImage}
        onWheel={viewer.handleExpandedImageWheel}
        onMouseMove={viewer.handleExpandedImageMouseMove}
        onUpdateZoom={viewer.updateExpandedImageZoom}
        onResetZoom={viewer.resetExpandedImageZoom}
        bridge={bridge}
      />
    </aside>
  );
}
