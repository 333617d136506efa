// The lint's configuration: oxlint's correctness rules with its TypeScript, unicorn, oxc, React
// and import plugins over the page, the tests, the benches and the scripts; and the page's layers,
// whose imports point one way, lowest first (shared, platform, persistence, the features, the
// shell). Each layer's rule is stated once below and given to every folder it binds.

/** Nothing imports the shell. */
const NOT_THE_SHELL = { group: ["**/shell", "**/shell/**"], message: "Only the shell wires the page: nothing imports it." };

/** None of these folders, by any path. */
const none = (folders, message) => ({ group: folders.flatMap((folder) => [`**/${folder}`, `**/${folder}/**`]), message });

/** These folders only through their index.ts. */
const throughIndex = (folders) => ({
  group: folders.flatMap((folder) => [`**/${folder}/**`, `!**/${folder}/index`, `!**/${folder}/index.ts`]),
  message: "Another feature is reached through its index.ts only.",
});

const BELOW_THE_FEATURES = "web/shared and web/platform sit below the features and import none of them.";
const FEATURES_AND_REPOSITORIES = ["library", "reader", "backup", "persistence"];
/** The features and the repositories but `own`, each through its index.ts. */
const othersThroughIndex = (own) => throughIndex(FEATURES_AND_REPOSITORIES.filter((folder) => folder !== own));

// What each folder may not import; a later, narrower folder's rules replace an earlier one's.
const LAYERS = [
  [
    "web/shared/**",
    [
      NOT_THE_SHELL,
      none(FEATURES_AND_REPOSITORIES, BELOW_THE_FEATURES),
      none(["platform"], "web/shared holds the page's records and rules; only web/platform, above it, knows the host."),
    ],
  ],
  ["web/platform/**", [NOT_THE_SHELL, none(FEATURES_AND_REPOSITORIES, BELOW_THE_FEATURES)]],
  [
    "web/persistence/**",
    [NOT_THE_SHELL, none(["library", "reader", "backup"], "The repositories sit below the features and import none of them.")],
  ],
  ["web/library/**", [NOT_THE_SHELL, othersThroughIndex("library")]],
  [
    "web/reader/**",
    [
      NOT_THE_SHELL,
      othersThroughIndex("reader"),
      none(["platform"], "The reader reaches the host only through recordStorage.ts; the shell hands it everything else."),
    ],
  ],
  // The reader's one module that asks the host whether its records are stored.
  ["web/reader/annotations/recordStorage.ts", [NOT_THE_SHELL, othersThroughIndex("reader")]],
  ["web/backup/**", [NOT_THE_SHELL, othersThroughIndex("backup")]],
  ["web/test-support/**", [NOT_THE_SHELL]],
  ["web/shell/**", [othersThroughIndex("shell")]],
];

export default {
  $schema: "./node_modules/oxlint/configuration_schema.json",
  plugins: ["typescript", "unicorn", "oxc", "react", "import"],
  categories: { correctness: "error" },
  rules: {
    // They check code for the React Compiler, which the page is not built with; the menus read
    // their refs and reset their errors in effects on purpose.
    "react/refs": "off",
    "react/set-state-in-effect": "off",
    "react/incompatible-library": "off",
  },
  overrides: LAYERS.map(([files, patterns]) => ({
    files: [files],
    rules: { "no-restricted-imports": ["error", { patterns }] },
  })),
};
