import { describe, expect, it } from "vitest";
import { textWalker } from "foliate-js/text-walker.js";
import { readMarkupText } from "./markupText";
import { lendRootAsBody } from "../content/sectionDocuments";

const XHTML = "http://www.w3.org/1999/xhtml";
const XHTML_DTD = '<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">';
const HTML_NAMES: Record<string, string> = { eacute: "é", nbsp: "\u00a0", mdash: "—" };

const read = (markup: string) => {
  const reading = readMarkupText(markup, (name) => HTML_NAMES[name] ?? null);
  for (;;) {
    const step = reading.next();
    if (step.done) return step.value;
  }
};

/** The text the library's text walker reads in the document, joined. */
function walkedText(markup: string): string {
  const doc = new DOMParser().parseFromString(markup, "application/xhtml+xml");
  lendRootAsBody(doc);
  const walk = (textWalker as (doc: Document, func: (strs: string[]) => Generator<string>) => Generator<string>)(doc, function* (strs) {
    yield strs.join("");
  });
  return Array.from(walk).join("");
}

describe("the text of a section's markup", () => {
  it.each([
    ["a chapter", `<?xml version="1.0"?>\n<html xmlns="${XHTML}" lang="pt-BR"><head><title>Título</title><style>p{}</style></head>\n<body><p>Disse <b>Ca</b>pitu,\n  <i>olhos</i> de ressaca.</p></body></html>`],
    ["references, CDATA, comments and instructions", `<html xmlns="${XHTML}"><body><p>caf&#233; &amp; ch&#xE1; &lt;&gt;&quot;&apos;<![CDATA[ <não é> & tag ]]><!-- fora --><?pi dentro?>fim</p></body></html>`],
    ["scripts and style sheets, and one under a prefix", `<html xmlns="${XHTML}" xmlns:s="http://www.w3.org/2000/svg"><body><script>var a = "x";</script><style>.b {}</style><p>texto</p><s:svg><s:style>lido</s:style><s:script>lido</s:script></s:svg></body></html>`],
    ["text outside the body", `<html xmlns="${XHTML}"><head><title>a</title></head>entre<body><p>dentro</p></body>depois</html>`],
    ["a body under a prefix", `<h:html xmlns:h="${XHTML}"><h:head><h:title>a</h:title></h:head><h:body><h:p>dentro</h:p></h:body></h:html>`],
    ["no body", `<html xmlns="${XHTML}"><head><title>só a cabeça</title></head></html>`],
    ["an SVG page", `<svg xmlns="http://www.w3.org/2000/svg"><title>Capa</title><text>Capitu</text></svg>`],
    ["a root outside the HTML namespace", `<html><head><title>a</title></head><body><p>b</p></body></html>`],
    ["attributes with markup characters", `<html xmlns="${XHTML}"><body><p title="a &gt; b" class='c"d'>texto</p></body></html>`],
    ["an empty body", `<html xmlns="${XHTML}"><head><title>t</title></head><body/></html>`],
  ])("is the text the library walks: %s", (_name, markup) => {
    const expected = walkedText(markup);
    expect(read(markup)?.text).toBe(expected);
  });

  it("reads the HTML entities under an XHTML DTD, as WebKit's parser does (jsdom's does not)", () => {
    const markup = `<?xml version="1.0"?>${XHTML_DTD}<html xmlns="${XHTML}"><body><p>caf&eacute;&nbsp;&mdash;</p></body></html>`;
    expect(read(markup)?.text).toBe("café\u00a0—");
  });

  it.each([
    ["html root", `<html xmlns="${XHTML}" lang="pt-BR"><body><p>a</p></body></html>`, "pt-BR"],
    ["body over root", `<html xmlns="${XHTML}" lang="pt-BR"><body lang="en"><p>a</p></body></html>`, "en"],
    ["an empty body's", `<html xmlns="${XHTML}" lang="pt-BR"><body lang=""><p>a</p></body></html>`, "pt-BR"],
    ["xml:lang, which the library does not read", `<html xmlns="${XHTML}" xml:lang="fr"><body><p>a</p></body></html>`, undefined],
    ["an SVG root's, which the library does not read", `<svg xmlns="http://www.w3.org/2000/svg" lang="fr"><text>a</text></svg>`, undefined],
  ])("reads the language the library reads: %s", (_name, markup, lang) => {
    expect(read(markup)?.lang).toBe(lang);
  });

  it.each([
    ["a DTD of its own", `<!DOCTYPE html [<!ENTITY nome "Capitu">]><html xmlns="${XHTML}"><body><p>&nome;</p></body></html>`],
    ["an HTML entity without an XHTML DTD", `<!DOCTYPE html><html xmlns="${XHTML}"><body><p>a&nbsp;b</p></body></html>`],
    ["an entity no table knows", `<?xml version="1.0"?>${XHTML_DTD}<html xmlns="${XHTML}"><body><p>&capitu;</p></body></html>`],
    ["a bare ampersand", `<html xmlns="${XHTML}"><body><p>Capitu & Bento</p></body></html>`],
    ["a reference to no character", `<html xmlns="${XHTML}"><body><p>a&#0;b</p></body></html>`],
    ["a control character", `<html xmlns="${XHTML}"><body><p>a\u0001b</p></body></html>`],
    ["an end tag that closes another element", `<html xmlns="${XHTML}"><body><p><b>a</p></b></body></html>`],
    ["an element left open", `<html xmlns="${XHTML}"><body><p>a</body></html>`],
    ["an attribute without quotes", `<html xmlns="${XHTML}"><body><p class=a>b</p></body></html>`],
    ["an attribute given twice", `<html xmlns="${XHTML}"><body><p class="a" class="b">c</p></body></html>`],
    ["an undeclared prefix", `<html xmlns="${XHTML}"><body><p epub:type="x">a</p></body></html>`],
    ["text after the root", `<html xmlns="${XHTML}"><body><p>a</p></body></html>mais`],
    ["a comment never closed", `<html xmlns="${XHTML}"><body><p>a<!-- b</p></body></html>`],
    ["a less-than sign in text", `<html xmlns="${XHTML}"><body><p>a < b</p></body></html>`],
    ["a second root", `<html xmlns="${XHTML}"><body/></html><html xmlns="${XHTML}"/>`],
  ])("gives nothing for markup it cannot vouch for: %s", (_name, markup) => {
    expect(read(markup)).toBeNull();
  });
});
