// Serves a built page folder the way the desktop host serves its embedded files: every response
// with its content type and the policy, the boot page with a fresh style nonce per load.
import { randomBytes } from "node:crypto";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize, sep } from "node:path";
import { policyFor, scriptHash } from "./policy.mjs";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".webp": "image/webp",
  ".woff2": "font/woff2",
  ".ttf": "font/ttf",
  ".json": "application/json",
};
const NONCE_PLACEHOLDER = "__TOLVARIC_STYLE_NONCE__";

function scriptFiles(root) {
  const out = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir).sort()) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (name.endsWith(".js")) out.push(path);
    }
  };
  walk(root);
  return out;
}

export async function startServer(root) {
  const hashes = scriptFiles(root).map((file) => scriptHash(readFileSync(file)));
  const nonces = [];
  const server = createServer((request, response) => {
    const url = new URL(request.url, "http://localhost");
    let path = decodeURIComponent(url.pathname);
    if (path === "/") path = "/index.html";
    const file = normalize(join(root, path));
    if (!file.startsWith(root + sep) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      response.writeHead(404, {
        "Content-Type": "text/plain",
        "Content-Security-Policy": policyFor({ scriptHashes: hashes }),
      });
      response.end("not found");
      return;
    }
    let body = readFileSync(file);
    let nonce;
    if (path.endsWith(".html") && body.includes(NONCE_PLACEHOLDER)) {
      nonce = randomBytes(16).toString("base64");
      nonces.push(nonce);
      body = Buffer.from(body.toString("utf8").replaceAll(NONCE_PLACEHOLDER, nonce));
    }
    response.writeHead(200, {
      "Content-Type": TYPES[extname(file)] ?? "application/octet-stream",
      "Content-Security-Policy": policyFor({ scriptHashes: hashes, nonce }),
      "X-Content-Type-Options": "nosniff",
      "Cache-Control": "no-store",
    });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    nonces,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
