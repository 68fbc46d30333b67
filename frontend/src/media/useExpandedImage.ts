import { useCallback, useEffect, useRef, useState } from "react";

export interface ExpandedImage {
  title: string;
  url: string;
}

export const MIN_IMAGE_ZOOM = 1;
export const MAX_IMAGE_ZOOM = 4;
export const WHEEL_ZOOM_STEP = 0.18;
export const BUTTON_ZOOM_STEP = 0.25;
/** The picture stays this long after a close, while its 300 ms fade-out runs. */
export const VIEWER_CLOSE_DELAY_MS = 260;
export const ZOOM_CONTROLS_HIDE_MS = 1150;

export const ORIGIN_X_PROPERTY = "--qv-expanded-image-origin-x";
export const ORIGIN_Y_PROPERTY = "--qv-expanded-image-origin-y";

export function clampZoom(value: number): number {
  return Math.min(MAX_IMAGE_ZOOM, Math.max(MIN_IMAGE_ZOOM, value));
}

export function zoomLabel(zoom: number): string {
  return `${Math.round(zoom * 100)}%`;
}

/** What the stage handlers read of a pointer or wheel event. */
export interface StagePointer {
  clientX: number;
  clientY: number;
  currentTarget: EventTarget | null;
}

export interface StageWheel extends StagePointer {
  deltaY: number;
  preventDefault(): void;
  stopPropagation(): void;
}

function clampPercent(value: number): number {
  return Math.min(100, Math.max(0, value));
}

/** The pointer's place as percentages of the stage, or null for a stage without area. */
export function pointerOrigin(event: StagePointer): { x: number; y: number } | null {
  const stage = event.currentTarget as Element | null;
  if (!stage || typeof stage.getBoundingClientRect !== "function") return null;
  const box = stage.getBoundingClientRect();
  if (!(box.width > 0 && box.height > 0)) return null;
  return {
    x: clampPercent(((event.clientX - box.left) / box.width) * 100),
    y: clampPercent(((event.clientY - box.top) / box.height) * 100),
  };
}

export function useExpandedImage() {
  const [expandedImage, setExpandedImage] = useState<ExpandedImage | null>(null);
  const [isExpandedImageVisible, setVisible] = useState(false);
  const [expandedImageZoom, setZoomState] = useState(MIN_IMAGE_ZOOM);
  const [isExpandedImageZoomControlsVisible, setControlsVisible] = useState(false);
  const expandedImageElementRef = useRef<HTMLImageElement | null>(null);
  // Handlers of one event may change the zoom twice; they read the latest value, not the render's.
  const zoomNow = useRef(MIN_IMAGE_ZOOM);
  const holding = useRef(false);
  const removal = useRef<number | undefined>(undefined);
  const controlsHide = useRef<number | undefined>(undefined);
  const showFrame = useRef<number | undefined>(undefined);

  const setZoom = useCallback((value: number) => {
    zoomNow.current = value;
    setZoomState(value);
  }, []);

  const setOrigin = useCallback((x: number, y: number) => {
    const image = expandedImageElementRef.current;
    if (!image) return;
    image.style.setProperty(ORIGIN_X_PROPERTY, `${x}%`);
    image.style.setProperty(ORIGIN_Y_PROPERTY, `${y}%`);
  }, []);

  const showControls = useCallback(() => {
    setControlsVisible(true);
    window.clearTimeout(controlsHide.current);
    controlsHide.current = window.setTimeout(() => setControlsVisible(false), ZOOM_CONTROLS_HIDE_MS);
  }, []);

  const openExpandedImage = useCallback(
    (image: ExpandedImage) => {
      // A picture opened while another still fades out must not be cleared by that removal.
      window.clearTimeout(removal.current);
      window.clearTimeout(controlsHide.current);
      if (showFrame.current !== undefined) cancelAnimationFrame(showFrame.current);
      holding.current = true;
      setExpandedImage(image);
      setVisible(false);
      setZoom(MIN_IMAGE_ZOOM);
      setControlsVisible(false);
      showFrame.current = requestAnimationFrame(() => {
        showFrame.current = undefined;
        setVisible(true);
      });
    },
    [setZoom],
  );

  const closeExpandedImage = useCallback(() => {
    if (showFrame.current !== undefined) cancelAnimationFrame(showFrame.current);
    showFrame.current = undefined;
    setVisible(false);
    window.clearTimeout(removal.current);
    removal.current = window.setTimeout(() => {
      holding.current = false;
      setExpandedImage(null);
      setZoom(MIN_IMAGE_ZOOM);
      setControlsVisible(false);
    }, VIEWER_CLOSE_DELAY_MS);
  }, [setZoom]);

  const updateExpandedImageZoom = useCallback(
    (change: number) => {
      const next = clampZoom(zoomNow.current + change);
      setZoom(next);
      if (next <= MIN_IMAGE_ZOOM) setOrigin(50, 50);
      showControls();
    },
    [setOrigin, setZoom, showControls],
  );

  const resetExpandedImageZoom = useCallback(() => {
    setZoom(MIN_IMAGE_ZOOM);
    setOrigin(50, 50);
    showControls();
  }, [setOrigin, setZoom, showControls]);

  const handleExpandedImageWheel = useCallback(
    (event: StageWheel) => {
      if (!holding.current) return;
      event.preventDefault();
      event.stopPropagation();
      const origin = pointerOrigin(event);
      if (origin) setOrigin(origin.x, origin.y);
      updateExpandedImageZoom(event.deltaY < 0 ? WHEEL_ZOOM_STEP : -WHEEL_ZOOM_STEP);
    },
    [setOrigin, updateExpandedImageZoom],
  );

  const handleExpandedImageMouseMove = useCallback(
    (event: StagePointer) => {
      if (!holding.current || zoomNow.current <= MIN_IMAGE_ZOOM) return;
      const origin = pointerOrigin(event);
      if (origin) setOrigin(origin.x, origin.y);
    },
    [setOrigin],
  );

  useEffect(() => {
    if (!expandedImage) return;
    const frame = requestAnimationFrame(() => setOrigin(50, 50));
    return () => cancelAnimationFrame(frame);
  }, [expandedImage, setOrigin]);

  useEffect(() => {
    if (!expandedImage) return;
    const body = document.body;
    const before = body.style.overflow;
    body.style.overflow = "hidden";
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") closeExpandedImage();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      body.style.overflow = before;
    };
  }, [expandedImage, closeExpandedImage]);

  useEffect(
    () => () => {
      window.clearTimeout(removal.current);
      window.clearTimeout(controlsHide.current);
      if (showFrame.current !== undefined) cancelAnimationFrame(showFrame.current);
    },
    [],
  );

  return {
    expandedImage,
    expandedImageElementRef,
    expandedImageZoom,
    expandedImageZoomLabel: zoomLabel(expandedImageZoom),
    isExpandedImageVisible,
    isExpandedImageZoomControlsVisible,
    openExpandedImage,
    closeExpandedImage,
    updateExpandedImageZoom,
    resetExpandedImageZoom,
    handleExpandedImageWheel,
    handleExpandedImageMouseMove,
  };
}
