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
    file: "view.js",
    why: "the search reads of each section only what the caller's scope hands it (the reader's quick look), the document otherwise",
    from: `    async * #searchBook(matcher, query) {
        const { sections } = this.book
        for (const [index, { createDocument }] of sections.entries()) {
            if (!createDocument) continue
            const doc = await createDocument()
            const subitems = Array.from(matcher(doc, query), ({ range, excerpt }) =>
                ({ cfi: this.getCFI(index, range), excerpt }))`,
    to: `    async * #searchBook(matcher, query, scope) {
        const { sections } = this.book
        for (const [index, { createDocument }] of sections.entries()) {
            if (!createDocument) continue
            const parts = scope ? scope(index) : [{ doc: await createDocument() }]
            const subitems = []
            for await (const { doc, range: part } of parts) {
                // the search's own document: nothing changes it while its matches are placed
                CFI.keepChildIndexes(doc)
                for (const { range, excerpt } of matcher(doc, query, part))
                    subitems.push({ cfi: this.getCFI(index, range), excerpt })
            }`,
  },
  {
    file: "view.js",
    why: "the search's scope option reaches the book's search",
    from: `            : this.#searchBook(matcher, query)`,
    to: `            : this.#searchBook(matcher, query, opts.scope)`,
  },
  {
    file: "search.js",
    why: "the segmenter and the collator are made once for each language, not for every document or range searched",
    from: `    let segmenter, collator
    try {
        segmenter = new Intl.Segmenter(locales, { usage: 'search', granularity })
        collator = new Intl.Collator(locales, { sensitivity })
    } catch (e) {
        console.warn(e)
        segmenter = new Intl.Segmenter('en', { usage: 'search', granularity })
        collator = new Intl.Collator('en', { sensitivity })
    }`,
    to: `    const key = \`\${typeof locales === 'string' ? locales : ''}|\${granularity}|\${sensitivity}\`
    let tools = searchTools.get(key)
    if (!tools) {
        try {
            tools = { segmenter: new Intl.Segmenter(locales, { usage: 'search', granularity }),
                collator: new Intl.Collator(locales, { sensitivity }) }
        } catch (e) {
            console.warn(e)
            tools = { segmenter: new Intl.Segmenter('en', { usage: 'search', granularity }),
                collator: new Intl.Collator('en', { sensitivity }) }
        }
        searchTools.set(key, tools)
    }
    const { segmenter, collator } = tools`,
  },
  {
    file: "search.js",
    why: "where the segmenters and collators are kept",
    from: `const segmenterSearch = function* (strs, query, options = {}) {`,
    to: `const searchTools = new Map()

const segmenterSearch = function* (strs, query, options = {}) {`,
  },
  {
    file: "search.js",
    why: "the matcher can read one range of a document, in the document's language",
    from: `    return function* (doc, query) {
        const iter = textWalker(doc, function* (strs, makeRange) {`,
    to: `    return function* (doc, query, range) {
        const iter = textWalker(range ?? doc, function* (strs, makeRange) {`,
  },
  {
    file: "epubcfi.js",
    why: "the CFIs of many matches in one document that does not change index each parent's children once, not once a match",
    from: `const indexChildNodes = (node, filter) => {
    const nodes = getChildNodes(node, filter)`,
    to: `const keptIndexes = new WeakMap()
export const keepChildIndexes = doc => {
    if (!keptIndexes.has(doc)) keptIndexes.set(doc, new WeakMap())
}

const indexChildNodes = (node, filter) => {
    const kept = filter ? undefined : keptIndexes.get(node.ownerDocument)
    if (kept?.has(node)) return kept.get(node)
    const nodes = getChildNodes(node, filter)`,
  },
  {
    file: "epubcfi.js",
    why: "where the child indexes are kept",
    from: `    nodes.push('after') // "n+2 is a valid index"
    return nodes`,
    to: `    nodes.push('after') // "n+2 is a valid index"
    kept?.set(node, nodes)
    return nodes`,
  },
  {
    file: "fixed-layout.js",
    why: "a page keeps the viewport it states, so that a size of the device's can follow the reading area",
    from: `                const { width, height } = getViewport(doc, this.defaultViewport)
                resolve({
                    element, iframe,
                    width: parseFloat(width),
                    height: parseFloat(height),
                    onZoom,
                })`,
    to: `                const viewport = getViewport(doc, this.defaultViewport)
                resolve({
                    element, iframe,
                    width: parseFloat(viewport.width),
                    height: parseFloat(viewport.height),
                    viewport,
                    onZoom,
                })`,
  },
  {
    file: "fixed-layout.js",
    why: "a page of the device's size takes its place on screen at every layout, and is laid out there unscaled",
    from: `        this.#portrait = portrait
        const blankWidth = left.width ?? right.width`,
    to: `        this.#portrait = portrait
        // the whole area for a page alone or in portrait, its half in a spread
        const place = { 'device-width': Math.round(portrait || this.#center ? width : width / 2),
            'device-height': Math.round(height) }
        const deviceSize = value => Object.hasOwn(place, value) ? place[value] : undefined
        for (const frame of [this.#left, this.#right, this.#center]) {
            const stated = frame?.viewport
            const [w, h] = [deviceSize(stated?.width), deviceSize(stated?.height)]
            if (w === undefined && h === undefined) continue
            frame.width = w ?? parseFloat(stated.width)
            frame.height = h ?? parseFloat(stated.height)
            if (w !== undefined && h !== undefined) frame.onZoom ??= () => {}
        }
        const blankWidth = left.width ?? right.width`,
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
