/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  root: "web",
  base: "/",
  plugins: [react(), tailwindcss()],
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    target: "es2022",
    rolldownOptions: {
      output: {
        // The module-preload helper is its own small chunk, preloaded by index.html and shared
        // by the main script and the lazily loaded reader modules.
        codeSplitting: {
          groups: [{ name: "preload-helper", test: /vite\/preload-helper/ }],
        },
      },
    },
  },
  test: {
    root: ".",
    include: ["web/**/*.test.{ts,tsx}"],
    environment: "jsdom",
    restoreMocks: true,
    // whole-shell flows render the page many times over jsdom; a slow or busy machine needs room
    testTimeout: 30000,
  },
});
