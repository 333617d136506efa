import { defineConfig } from "vitest/config";

// Run: npx vitest run --config bench/replace_data.vitest.config.ts
export default defineConfig({
  test: {
    root: ".",
    include: ["bench/replace_data.bench.ts"],
    environment: "node",
    testTimeout: 600_000,
  },
});
