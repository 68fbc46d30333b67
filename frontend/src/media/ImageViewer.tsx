import { X, ZoomIn, ZoomOut } from "lucide-react";
import { useEffect, useRef, type MouseEvent as ReactMouseEvent, type RefObject } from "react";
import { createPortal } from "react-dom";
import type { DesktopBridgeApi } from "../bridge";
import { useLanguage } from "../i18n";
import { useModalFocusTrap } from "./focusTrap";
import { BUTTON_ZOOM_STEP, type ExpandedImage, type StagePointer, type StageWheel } from "./useExpandedImage";

export interface ImageViewerProps {
  image: ExpandedImage | null;
  imageRef: RefObject<HTMLImageElement | null>;
  visible: boolean;
  zoom: number;
  zoomLabel: string;
  minZoom: number;
  maxZoom: number;
  controlsVisible: boolean;
  onClose: () => void;
  onWheel: (event: StageWheel) => void;
  onMouseMove: (event: StagePointer) => void;
  onUpdateZoom: (change: number) => void;
  onResetZoom: () => void;
  bridge?: DesktopBridgeApi;
}

const keepPress = (event: ReactMouseEvent) => event.stopPropagation();

export function ImageViewer(props: ImageViewerProps) {
  if (!props.image) return null;
  return createPortal(<ViewerDialog {...props} image={props.image} />, document.body);
}

function ViewerDialog({
  image,
  imageRef,
  visible,
  zoom,
  zoomLabel,
  minZoom,
  maxZoom,
  controlsVisible,
  onClose,
  onWheel,
  onMouseMove,
  onUpdateZoom,
  onResetZoom,
  bridge,
}: ImageViewerProps & { image: ExpandedImage }) {
  const { t } = useLanguage();
  const dialogRef = useRef<HTMLDivElement | null>(null);
  const stageRef = useRef<HTMLDivElement | null>(null);
  useModalFocusTrap(dialogRef, { active: true, onClose, bridge });

  // React listens to wheel events passively; the stage must be able to keep them from scrolling.
  const latestWheel = useRef(onWheel);
  latestWheel.current = onWheel;
  useEffect(() => {
    const stage = stageRef.current;
    if (!stage) return;
    const listener = (event: WheelEvent) => latestWheel.current(event);
    stage.addEventListener("wheel", listener, { passive: false });
    return () => stage.removeEventListener("wheel", listener);
  }, []);

  const atMin = zoom <= minZoom;
  return (
    <div
      ref={dialogRef}
      className={`qv-viewer qv-on-media${visible ? " is-visible" : ""}`}
      role="dialog"
      aria-modal="true"
      aria-label={image.title}
      tabIndex={-1}
      onMouseDown={onClose}
    >
      <button
        type="button"
        className="qv-viewer__close qv-viewer-button"
        data-modal-initial-focus=""
        aria-label={t("media.closeImage")}
        title={t("media.closeImage")}
        onClick={onClose}
      >
        <X aria-hidden="true" />
      </button>
      <div ref={stageRef} className="qv-viewer__stage" onMouseMove={onMouseMove}>
        <img
          ref={imageRef}
          className={`qv-viewer__image${atMin ? " is-resting" : ""}`}
          src={image.url}
          alt={image.title}
          draggable={false}
          style={{ transform: `scale(${zoom})` }}
          onMouseDown={keepPress}
          onContextMenu={(event) => event.preventDefault()}
        />
      </div>
      <div
        className={`qv-viewer__zoom qv-menu${controlsVisible ? " is-visible" : ""}`}
        onMouseDown={keepPress}
        onClick={keepPress}
        data-testid="viewer-zoom"
      >
        <button
          type="button"
          className="qv-viewer__zoom-step"
          aria-label={t("media.zoomOut")}
          title={t("media.zoomOut")}
          disabled={atMin}
          onClick={() => onUpdateZoom(-BUTTON_ZOOM_STEP)}
        >
          <ZoomOut aria-hidden="true" />
        </button>
        <button
          type="button"
          className="qv-viewer__zoom-reset"
          aria-label={t("media.zoomReset")}
          title={t("media.zoomReset")}
          onClick={onResetZoom}
        >
          {zoomLabel}
        </button>
        <button
          type="button"
          className="qv-viewer__zoom-step"
          aria-label={t("media.zoomIn")}
          title={t("media.zoomIn")}
          disabled={zoom >= maxZoom}
          onClick={() => onUpdateZoom(BUTTON_ZOOM_STEP)}
        >
          <ZoomIn aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}
