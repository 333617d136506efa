import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { BrandLogo } from "./BrandLogo";

afterEach(cleanup);

describe("BrandLogo", () => {
  it.each([
    { props: {}, image: "logocompletaparafundoclaro", className: "brand-logo brand-logo--wordmark" },
    {
      props: { surface: "dark" as const, className: "brand-logo--header" },
      image: "logocompletaparafundopreto",
      className: "brand-logo brand-logo--wordmark brand-logo--header",
    },
    { props: { variant: "symbol" as const, surface: "dark" as const }, image: "logofinal", className: "brand-logo brand-logo--symbol" },
  ])("shows $image", ({ props, image, className }) => {
    render(<BrandLogo {...props} />);
    const logo = screen.getByRole("img", { name: "LUMENPAGE" });
    expect(logo.className).toBe(className);
    const img = logo.querySelector("img")!;
    expect(img.getAttribute("src")).toContain(image);
    expect(img.getAttribute("alt")).toBe("");
    expect(img.getAttribute("draggable")).toBe("false");
  });
});
