import symbolImage from "./assets/logofinal.png";
import wordmarkForDarkImage from "./assets/logocompletaparafundopreto.png";
import wordmarkForLightImage from "./assets/logocompletaparafundoclaro.png";

export interface BrandLogoProps {
  className?: string;
  surface?: "light" | "dark";
  variant?: "wordmark" | "symbol";
}

export function BrandLogo({ className = "", surface = "light", variant = "wordmark" }: BrandLogoProps) {
  const source =
    variant === "symbol" ? symbolImage : surface === "dark" ? wordmarkForDarkImage : wordmarkForLightImage;
  return (
    <span className={`brand-logo brand-logo--${variant} ${className}`.trim()} role="img" aria-label="LUMENPAGE">
      <img src={source} alt="" draggable={false} />
    </span>
  );
}
