// A book shaped like a large one of a real library: about 10 MiB in some 2,020 zip entries, a
// thousand short chapters of deflated XHTML each with a picture of its own (stored, as pictures
// are), a package document of about 250 KB and a navigation document of about 450 KB with two
// contents entries a chapter (the second one a fragment). What it costs to open lies in the
// number of entries and the size of the package and the contents, not in any one section.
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

export const MANY_ENTRIES_CHAPTERS = 1008;
export const MANY_ENTRIES_TITLE = "Livro de muitas entradas";

const WORDS = (
  "a maré subia devagar sobre as pedras do cais enquanto o farol girava na neblina e os barcos " +
  "voltavam da pesca com redes pesadas de sardinha cavala e corvina o velho contava histórias de " +
  "naufrágios tempestades e ilhas que ninguém encontrou duas vezes as crianças ouviam caladas " +
  "perto do fogo e a mãe remendava velas à luz da lamparina"
).split(" ");

/** A deterministic sequence of numbers in [0, 1), so that every run writes the same book. */
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

function paragraph(next, words) {
  const text = Array.from({ length: words }, () => WORDS[Math.floor(next() * WORDS.length)]).join(" ");
  return `<p>${text[0].toUpperCase()}${text.slice(1)}.</p>`;
}

const number = (n) => String(n + 1).padStart(4, "0");
const chapterName = (n) => `Text/Chapters/chapter-${number(n)}.xhtml`;
const imageName = (n) => `Images/illustration-${number(n)}.png`;

/** Writes the book to `target`; gives `target`. */
export function manyEntriesBook(target) {
  const next = random(37);
  const entries = [stored("mimetype", Buffer.from("application/epub+zip")), deflated("META-INF/container.xml", container)];
  const manifest = [
    `    <item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>`,
    `    <item id="style" href="Styles/book.css" media-type="text/css"/>`,
  ];
  const spine = [];
  const nav = [];
  for (let n = 0; n < MANY_ENTRIES_CHAPTERS; n += 1) {
    const title = `Capítulo ${n + 1}: ${paragraph(next, 6).slice(3, -5)}`;
    const body =
      `<section epub:type="chapter"><h1 id="c${n}">${title}</h1>` +
      `<figure><img src="../${imageName(n)}" alt="Ilustração do capítulo ${n + 1}"/></figure>` +
      Array.from({ length: 10 }, () => paragraph(next, 90)).join("\n") +
      `<h2 id="c${n}-part-2">Segunda parte</h2>` +
      Array.from({ length: 8 }, () => paragraph(next, 90)).join("\n") +
      `</section>`;
    const head = `<link rel="stylesheet" type="text/css" href="../Styles/book.css"/>`;
    entries.push(deflated(`OEBPS/${chapterName(n)}`, sectionDocument({ lang: "pt-BR", title, body, head })));
    entries.push(stored(`OEBPS/${imageName(n)}`, noisePng(44, 53, next)));
    manifest.push(
      `    <item id="chapter-${number(n)}" href="${chapterName(n)}" media-type="application/xhtml+xml"/>`,
      `    <item id="illustration-${number(n)}" href="${imageName(n)}" media-type="image/png"/>`,
    );
    spine.push(`    <itemref idref="chapter-${number(n)}" linear="yes"/>`);
    nav.push(
      `<li><a href="${chapterName(n)}#c${n}">${title}</a>\n` +
        `<ol><li><a href="${chapterName(n)}#c${n}-part-2">Segunda parte do capítulo ${n + 1}, ${paragraph(next, 40).slice(3, -5)}</a></li></ol></li>`,
    );
  }
  const opf = packageDocument({
    lang: "pt-BR",
    title: MANY_ENTRIES_TITLE,
    identifier: "urn:uuid:3c1d9a52-7e0b-4f6a-8d21-000000000037",
    manifest: manifest.join("\n"),
    spine: spine.join("\n"),
  });
  const navDoc = sectionDocument({
    lang: "pt-BR",
    title: "Sumário",
    body: `<nav epub:type="toc" id="toc"><h1>Sumário</h1><ol>\n${nav.join("\n")}\n</ol></nav>`,
  });
  entries.splice(2, 0, deflated("OEBPS/content.opf", opf), deflated("OEBPS/nav.xhtml", navDoc));
  entries.push(deflated("OEBPS/Styles/book.css", "body { margin: 0 5%; } figure { text-align: center; } img { width: 44px; }\n"));
  fs.writeFileSync(target, zipEntries(entries));
  return target;
}
