import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  test: {
    environment: "jsdom",
    include: ["tests/unit/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    // The first test of a file also pays for the page modules' first import and render; on a
    // loaded two-core machine that alone can pass the default five seconds.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
