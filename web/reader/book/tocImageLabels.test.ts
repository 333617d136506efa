import { describe, expect, it } from "vitest";
import { labelImageEntries } from "./tocImageLabels";

const navDocument = (list: string, type = "toc") =>
  new DOMParser().parseFromString(
    `<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><body>
      <nav epub:type="landmarks"><ol><li><a href="x.xhtml"><img alt="Marco"/></a></li></ol></nav>
      <nav epub:type="${type}"><ol>${list}</ol></nav></body></html>`,
    "application/xhtml+xml",
  );

describe("labelImageEntries", () => {
  it("labels image-only entries from the image's alt, else its title, at every level", () => {
    const toc = [
      { label: "", href: "a.xhtml", subitems: [{ label: "", href: "b.xhtml" }, { label: "Com texto", href: "c.xhtml" }] },
      { label: "Já tem nome", href: "d.xhtml" },
      { label: "", href: "e.xhtml" },
      { label: "", subitems: null },
    ];
    labelImageEntries(
      toc,
      navDocument(`<li><a href="a.xhtml"><img alt="  Prancha   um "/></a><ol>
          <li><a href="b.xhtml"><img alt=" " title="Só o título"/></a></li>
          <li><a href="c.xhtml"><img alt="Ignorado"/>Com texto</a></li></ol></li>
        <li><a href="d.xhtml"><img alt="Outro"/></a></li>
        <li><a href="e.xhtml"><img src="e.png"/></a></li>
        <li><span><img alt="Parte"/></span></li>`),
    );
    expect(toc.map((entry) => entry.label)).toEqual(["Prancha um", "Já tem nome", "", "Parte"]);
    expect(toc[0].subitems?.map((entry) => entry.label)).toEqual(["Só o título", "Com texto"]);
  });

  it("changes nothing without a contents navigation or for entries it cannot match", () => {
    const toc = [{ label: "" }];
    labelImageEntries(toc, navDocument(`<li><a href="a.xhtml"><img alt="Página"/></a></li>`, "page-list"));
    expect(toc[0].label).toBe("");
    labelImageEntries(null, navDocument(""));
    labelImageEntries([null], navDocument(`<li><a href="a.xhtml"><img alt="X"/></a></li>`));
  });
});
