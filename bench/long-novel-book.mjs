// Books shaped like those a reader goes back and forth between, generated: a long novel of
// hundreds of short chapters with a cover, a few pictures and a style sheet (deflated, as real
// books are), and smaller books of the same make (a story collection, a book of poems), so that
// a bench opens several books of different sizes in turn.
import fs from "node:fs";
import {
  container,
  deflatedEntry as deflated,
  packageDocument,
  sectionDocument,
  storedEntry as stored,
  zipEntries,
} from "../tests/fixtures/make-scripted-book.mjs";
import { noisePng } from "../tests/fixtures/png.mjs";
import { seeded } from "../tests/fixtures/sample-text.mjs";

const WORDS = (
  "o vento da serra descia pela estrada de terra e entrava nas casas pelas frestas das janelas " +
  "enquanto a família jantava em silêncio à luz do lampião o pai falava das colheitas perdidas " +
  "a mãe dos filhos que partiram para a cidade e a avó contava de novo a história do rio que " +
  "mudou de curso numa noite de chuva levando a ponte o moinho e a capela de pedra"
).split(" ");

const sentence = (next, words) => {
  const text = Array.from({ length: words }, () => WORDS[Math.floor(next() * WORDS.length)]).join(" ");
  return `${text[0].toUpperCase()}${text.slice(1)}.`;
};

/** The books of this file, by name: sections, paragraphs a section, words a paragraph, pictures. */
export const GENERATED_BOOKS = {
  novel: { title: "Romance de trezentos capítulos", sections: 393, paragraphs: 40, words: 60, pictures: 12, verse: false, seed: 11 },
  stories: { title: "Contos da serra", sections: 36, paragraphs: 70, words: 70, pictures: 4, verse: false, seed: 23 },
  diary: { title: "Diário da fazenda", sections: 120, paragraphs: 30, words: 45, pictures: 0, verse: false, seed: 31 },
  poems: { title: "Poemas do rio", sections: 80, paragraphs: 6, words: 30, pictures: 2, verse: true, seed: 43 },
};

/** Writes the generated book `name` (a key of GENERATED_BOOKS) to `target`; gives `target`. */
export function generatedBook(name, target) {
  const shape = GENERATED_BOOKS[name];
  const { next } = seeded(shape.seed);
  const manifest = [
    `    <item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>`,
    `    <item id="style" href="style.css" media-type="text/css"/>`,
    `    <item id="cover-image" href="images/cover.png" media-type="image/png" properties="cover-image"/>`,
    `    <item id="cover" href="cover.xhtml" media-type="application/xhtml+xml"/>`,
  ];
  const spine = [`    <itemref idref="cover"/>`];
  const nav = [];
  const head = `<link rel="stylesheet" type="text/css" href="style.css"/>`;
  const sections = [
    deflated("OEBPS/cover.xhtml", sectionDocument({ lang: "pt-BR", title: "Capa", head, body: `<section epub:type="cover"><img class="cover" src="images/cover.png" alt="Capa"/></section>` })),
  ];
  const pictures = [stored("OEBPS/images/cover.png", noisePng(300, 450, next))];
  const pictureEvery = shape.pictures ? Math.floor(shape.sections / shape.pictures) : Infinity;
  for (let n = 0; n < shape.sections; n += 1) {
    const name = `chapter-${String(n + 1).padStart(3, "0")}.xhtml`;
    const title = `${shape.verse ? "Poema" : "Capítulo"} ${n + 1}`;
    const paragraphs = Array.from({ length: shape.paragraphs }, () =>
      shape.verse
        ? `<p class="verso">${Array.from({ length: 4 }, () => sentence(next, Math.ceil(shape.words / 4))).join("<br/>")}</p>`
        : `<p>${Array.from({ length: Math.ceil(shape.words / 12) }, () => sentence(next, 12)).join(" ")}</p>`,
    );
    if (n % pictureEvery === pictureEvery - 1 && pictures.length <= shape.pictures) {
      const picture = `images/picture-${pictures.length}.png`;
      pictures.push(stored(`OEBPS/${picture}`, noisePng(160, 120, next)));
      manifest.push(`    <item id="picture-${pictures.length}" href="${picture}" media-type="image/png"/>`);
      paragraphs.splice(2, 0, `<figure><img src="${picture}" alt="Ilustração"/></figure>`);
    }
    const body = `<section epub:type="chapter"><h1 id="c${n}">${title}</h1>\n${paragraphs.join("\n")}\n</section>`;
    sections.push(deflated(`OEBPS/${name}`, sectionDocument({ lang: "pt-BR", title, head, body })));
    manifest.push(`    <item id="c${n}" href="${name}" media-type="application/xhtml+xml"/>`);
    spine.push(`    <itemref idref="c${n}"/>`);
    nav.push(`<li><a href="${name}#c${n}">${title}</a></li>`);
  }
  const opf = packageDocument({
    lang: "pt-BR",
    title: shape.title,
    identifier: `urn:uuid:6b7e0f3a-2d4c-4e1b-9a8f-0000000000${String(shape.seed).padStart(2, "0")}`,
    manifest: manifest.join("\n"),
    spine: spine.join("\n"),
  });
  const navDoc = sectionDocument({ lang: "pt-BR", title: "Sumário", body: `<nav epub:type="toc" id="toc"><h1>Sumário</h1><ol>\n${nav.join("\n")}\n</ol></nav>` });
  const css = "body { margin: 0 4%; line-height: 1.5; } h1 { text-align: center; } .verso { margin-left: 2em; } img.cover { height: 95vh; } figure { text-align: center; }\n";
  const entries = [
    stored("mimetype", Buffer.from("application/epub+zip")),
    deflated("META-INF/container.xml", container),
    deflated("OEBPS/content.opf", opf),
    deflated("OEBPS/nav.xhtml", navDoc),
    deflated("OEBPS/style.css", css),
    ...sections,
    ...pictures,
  ];
  fs.writeFileSync(target, zipEntries(entries));
  return target;
}
