#!/usr/bin/env bash
# Installs what building, running and testing need, and only what is missing:
# Debian packages through apt, npm packages through `npm ci`.
#   scripts/bootstrap.sh run    what `make run` needs
#   scripts/bootstrap.sh test   also browsers, the WebDriver and tools for the tests
set -euo pipefail
cd "$(dirname "$0")/.."

purpose=${1:-run}
packages=(build-essential cmake ninja-build pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev
  libbrotli-dev xvfb xauth fonts-noto-color-emoji)
if [ "$purpose" = test ]; then
  packages+=(googletest libgtest-dev clang libclang-rt-14-dev webkit2gtk-driver chromium
    imagemagick xdotool shellcheck clang-format clang-tidy g++-mingw-w64-x86-64-posix mingw-w64 wine wine64)
fi
# Without a cloud configuration the program runs against the local emulators.
# Google's Firestore emulator jar comes with the machine image (not in Debian's
# archive); scripts/emulators.sh says what to install when it is missing.
packages+=(openjdk-17-jre-headless iproute2)

missing=()
# Debian's npm only serves to fetch a recent Node.js (scripts/ensure-node.sh) when the machine has none.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

scripts/ensure-node.sh
hash -r

# npm ci only when the lock file changed since the last install. Install scripts
# run only for the packages that need them: the optional ones (re2, which
# firebase-tools' hosting server would use instead of JavaScript's RegExp)
# would compile native code from source for minutes, for nothing Corvane uses.
stamp=node_modules/.corvane-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund --ignore-scripts
  mapfile -t scripted < <(node -e "
    const { packages } = JSON.parse(require('fs').readFileSync('package-lock.json', 'utf8'));
    const names = Object.entries(packages)
      .filter(([path, entry]) => path && entry.hasInstallScript && !entry.optional)
      .map(([path]) => path.slice(path.lastIndexOf('node_modules/') + 'node_modules/'.length));
    console.log([...new Set(names)].join('\\n'));")
  if [ -n "${scripted[*]}" ]; then npm rebuild "${scripted[@]}"; fi
  cp package-lock.json "$stamp"
fi
