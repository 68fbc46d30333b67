// The content security policy of the application configuration, as the host sends it with a page:
// the configured directives plus the script hashes of the build and a fresh style nonce.
import { createHash } from "node:crypto";

// Web-font and IPC origins are settings of the configuration; no page refers to them.
export const STYLE_ORIGIN = "https://fonts.googleapis.com";
export const FONT_ORIGIN = "https://fonts.gstatic.com";
export const IPC_ORIGIN = "http://ipc.localhost";

export const CONFIGURED_POLICY = [
  ["default-src", ["'self'"]],
  ["script-src", ["'self'"]],
  ["style-src", ["'self'", "'unsafe-inline'", STYLE_ORIGIN]],
  ["font-src", ["'self'", "data:", FONT_ORIGIN]],
  ["img-src", ["'self'", "data:", "blob:"]],
  ["connect-src", ["'self'", "ipc:", IPC_ORIGIN, STYLE_ORIGIN, FONT_ORIGIN]],
  ["object-src", ["'none'"]],
  ["base-uri", ["'self'"]],
  ["frame-src", ["'none'"]],
];

export function scriptHash(bytes) {
  return `'sha256-${createHash("sha256").update(bytes).digest("base64")}'`;
}

export function policyFor({ scriptHashes = [], nonce }) {
  return CONFIGURED_POLICY.map(([name, sources]) => {
    const extra = name === "script-src" ? scriptHashes : name === "style-src" && nonce ? [`'nonce-${nonce}'`] : [];
    return [name, ...sources, ...extra].join(" ");
  }).join("; ");
}
