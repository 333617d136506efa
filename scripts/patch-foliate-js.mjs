// Applies the reader's small changes to the installed foliate-js 1.0.1; run after every install.
// Each change is an exact text replaced once: a file that already holds the new text is left as it
// is, and one that holds neither text (another version) stops the install with a clear message.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "node_modules", "foliate-js");

const CHANGES = [
  {
    file: "view.js",
    why: "a book whose spine items differ in layout is laid out by the renderer the page names",
    from: `        this.isFixedLayout = this.book.rendition?.layout === 'pre-paginated'
        if (this.isFixedLayout) {`,
    to: `        this.isFixedLayout = this.book.rendition?.layout === 'pre-paginated'
        if (this.rendererTag) {
            this.renderer = document.createElement(this.rendererTag)
        } else if (this.isFixedLayout) {`,
  },
  {
    file: "fixed-layout.js",
    why: "the section named is the page on screen: the spread's side the renderer keeps, not a property never set",
    from: `        const section = spread?.center ?? (this.side === 'left'`,
    to: `        const section = spread?.center ?? (this.#side === 'left'`,
  },
  {
    file: "fixed-layout.js",
    why: "a turn back shows the previous spread's last page in portrait and, with both pages shown, names its first",
    from: `        else return this.goToSpread(this.#index - 1, this.rtl ? 'left' : 'right', 'page')`,
    to: `        else return this.goToSpread(this.#index - 1,
            this.#portrait !== this.rtl ? 'right' : 'left', 'page')`,
  },
  {
    file: "fixed-layout.js",
    why: "going to the other page of the spread on screen shows it and reports it",
    from: `        if (index === this.#index) {
            this.#render(side)
            return
        }`,
    to: `        if (index === this.#index) {
            if (side) this.#side = side
            this.#render()
            this.#reportLocation(reason)
            return
        }`,
  },
  {
    file: "paginator.js",
    why: "the visible range skips the parts of a large section the reader hides, instead of measuring every element in them",
    from: `        if (name === 'script' || name === 'style') return FILTER_REJECT
        if (node.nodeType === 1) {`,
    to: `        if (name === 'script' || name === 'style') return FILTER_REJECT
        if (node.nodeType === 1 && node.hasAttribute('data-lumenpage-part-hidden')) return FILTER_REJECT
        if (node.nodeType === 1) {`,
  },
  {
    file: "epub.js",
    why: "manifest items are found by id and by path through maps, so reading a package is linear in its size",
    from: `    getItemByID(id) {
        return this.manifest.find(item => item.id === id)
    }
    getItemByHref(href) {
        return this.manifest.find(item => item.href === href)
    }`,
    to: `    #byID
    #byHref
    // the first item of each id and path wins, as a scan from the start would find it
    #firstBy(key) {
        const map = new Map()
        for (const item of this.manifest) if (!map.has(item[key])) map.set(item[key], item)
        return map
    }
    getItemByID(id) {
        this.#byID ??= this.#firstBy('id')
        return this.#byID.get(id)
    }
    getItemByHref(href) {
        this.#byHref ??= this.#firstBy('href')
        return this.#byHref.get(href)
    }`,
  },
  {
    file: "epub.js",
    why: "a section's links find their items through the same map",
    from: `        const path = resolveURL(href, base)
        const item = this.manifest.find(item => item.href === path)`,
    to: `        const path = resolveURL(href, base)
        const item = this.getItemByHref(path)`,
  },
  {
    file: "epub.js",
    why: "the loader keeps the book's lookup by path",
    from: `        this.manifest = resources.manifest
        this.assets = resources.manifest`,
    to: `        this.manifest = resources.manifest
        this.getItemByHref = href => resources.getItemByHref(href)
        this.assets = resources.manifest`,
  },
];

/** Temporary name, forced to disk, renamed into place, folder forced too. */
function writeDurably(target, text) {
  const temporary = `${target}.patching`;
  const fd = fs.openSync(temporary, "w");
  try {
    fs.writeSync(fd, text);
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
  fs.renameSync(temporary, target);
  const folder = fs.openSync(path.dirname(target), "r");
  try {
    fs.fsyncSync(folder);
  } finally {
    fs.closeSync(folder);
  }
}

let failed = false;
for (const { file, why, from, to } of CHANGES) {
  const target = path.join(root, file);
  const text = fs.readFileSync(target, "utf8");
  if (text.includes(to)) continue;
  const at = text.indexOf(from);
  if (at < 0 || text.indexOf(from, at + 1) >= 0) {
    console.error(`foliate-js/${file}: the text to change (${why}) is not there once; is this foliate-js 1.0.1?`);
    failed = true;
    continue;
  }
  writeDurably(target, text.slice(0, at) + to + text.slice(at + from.length));
}
process.exit(failed ? 1 : 0);
