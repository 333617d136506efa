import { describe, expect, it } from "vitest";
import { readAuthorDirection, readTitleDirection } from "./titleDirection";

const opf = (packageDir: string, metadataDir: string, titleDir: string) =>
  new DOMParser().parseFromString(
    `<package xmlns="http://www.idpf.org/2007/opf" ${packageDir}>
      <metadata xmlns:dc="http://purl.org/dc/elements/1.1/" ${metadataDir}><dc:title ${titleDir}>CSS: מבחן!</dc:title></metadata>
    </package>`,
    "application/xml",
  );

describe("readTitleDirection", () => {
  it.each([
    ["on the title", "", "", 'dir="rtl"', "rtl"],
    ["on the package", 'dir="rtl"', "", "", "rtl"],
    ["nearest wins", 'dir="rtl"', "", 'dir="ltr"', "ltr"],
    ["on the metadata, in capitals", "", 'dir=" RTL "', "", "rtl"],
    ["none stated", "", "", "", undefined],
    ["auto on the title, inside an rtl package", 'dir="rtl"', "", 'dir="auto"', "auto"],
    ["auto on the package", 'dir="auto"', "", "", "auto"],
    ["an unknown value", 'dir="sideways"', "", "", undefined],
  ])("%s", (_name, packageDir, metadataDir, titleDir, expected) => {
    expect(readTitleDirection(opf(packageDir, metadataDir, titleDir))).toBe(expected);
  });

  it.each([
    ["on the creator", "", 'dir="rtl"', "rtl"],
    ["on the package", 'dir="rtl"', "", "rtl"],
    ["the creator's own outranks the package's", 'dir="rtl"', 'dir="ltr"', "ltr"],
    ["none stated", "", "", undefined],
  ])("the creator's direction %s", (_name, packageDir, creatorDir, expected) => {
    const doc = new DOMParser().parseFromString(
      `<package xmlns="http://www.idpf.org/2007/opf" ${packageDir}>
        <metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title dir="ltr">T</dc:title><dc:creator ${creatorDir}>Dave Cramer</dc:creator><dc:creator dir="auto">B</dc:creator></metadata>
      </package>`,
      "application/xml",
    );
    expect(readAuthorDirection(doc)).toBe(expected);
  });

  it("reads nothing from what is no package document", () => {
    expect(readTitleDirection(undefined)).toBeUndefined();
    expect(readTitleDirection({})).toBeUndefined();
  });
});
