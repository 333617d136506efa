#!/usr/bin/env bash
# Installs what the build and the tests need and is not on the machine yet:
# Debian packages through apt-get, npm packages from package-lock.json.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  build-essential cmake pkg-config python3
  libgtk-3-dev libwebkit2gtk-4.1-dev libsqlite3-dev libbrotli-dev libssl-dev
  nlohmann-json3-dev libgtest-dev
  # what a desktop brings for the web view to set a book's text (README: The two commands):
  # the hyphenation dictionaries it reads for English and Portuguese, and a CJK font
  hyphen-en-us hyphen-en-gb hyphen-pt-br hyphen-pt-pt fonts-wqy-microhei
)
if [ "${1:-}" = "--test" ]; then
  debian_packages+=(xvfb xauth webkit2gtk-driver x11-utils xdotool strace e2fsprogs mount clang-14 libclang-rt-14-dev clang-format-14
                    zip unzip fontconfig)
fi

missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing Debian packages: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's build tools need Node.js 20.19 or newer, which Debian 12 does not package.
node_ok() {
  command -v node >/dev/null 2>&1 &&
    node -e 'const [a, b] = process.versions.node.split(".").map(Number);
             process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)'
}
if ! node_ok; then
  echo "Node.js 20.19 or newer (with npm) is needed to build the page; install it and run again." >&2
  exit 1
fi

# npm ci only when the lock file or the changes to foliate-js changed since the last install: a
# change taken out of scripts/patch-foliate-js.mjs stays in the installed files until then.
stamp=node_modules/.lumenpage-lock.sha256
want=$(cat package-lock.json scripts/patch-foliate-js.mjs | sha256sum | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  npm ci --no-audit --no-fund
  echo "$want" > "$stamp"
fi
# The reader's changes to foliate-js, every time: npm ci above may have put back the original files.
node scripts/patch-foliate-js.mjs
