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
    file: "fixed-layout.js",
    why: "a page without a partner on screen is fitted to the whole reading area, as a centred page is",
    from: `        this.#center = null
        if (center) {`,
    to: `        this.#center = null
        if (!center && !(left?.src && right?.src)) center = left?.src ? left : right?.src ? right : null
        if (center) {`,
  },
  {
    file: "paginator.js",
    why: "a section that cannot be loaded leaves the page and the position as they were, and the jump fails",
    from: `            await this.#display(Promise.resolve(this.sections[index].load())
                .then(src => ({ index, src, anchor, onLoad, select }))
                .catch(e => {
                    console.warn(e)
                    console.warn(new Error(\`Failed to load section \${index}\`))
                    return {}
                }))`,
    to: `            const src = await Promise.resolve(this.sections[index].load())
                .catch(e => console.warn(e))
            if (!src) throw new Error(\`Failed to load section \${index}\`)
            await this.#display({ index, src, anchor, onLoad, select })`,
  },
  {
    file: "paginator.js",
    why: "a turn into a section that cannot be loaded stays on its page and leaves the renderer free to turn again",
    from: `        if (shouldGo) await this.#goTo({
            index: this.#adjacentIndex(dir),
            anchor: prev ? () => 1 : () => 0,
        })`,
    to: `        if (shouldGo) await this.#goTo({
            index: this.#adjacentIndex(dir),
            anchor: prev ? () => 1 : () => 0,
        }).catch(e => console.warn(e))`,
  },
  {
    file: "epub.js",
    why: "an SVG picture named by SVG's own href is loaded from the book, as one named by xlink:href",
    from: `            for (const el of doc.querySelectorAll('[*|href]:not([href])'))
                el.setAttributeNS(NS.XLINK, 'href', await this.loadHref(
                    el.getAttributeNS(NS.XLINK, 'href'), href, parents))`,
    to: `            for (const el of doc.querySelectorAll('[*|href]:not([href])'))
                el.setAttributeNS(NS.XLINK, 'href', await this.loadHref(
                    el.getAttributeNS(NS.XLINK, 'href'), href, parents))
            for (const el of Array.from(doc.getElementsByTagNameNS('http://www.w3.org/2000/svg', 'image')))
                if (el.hasAttribute('href')) await replace(el, 'href')`,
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
