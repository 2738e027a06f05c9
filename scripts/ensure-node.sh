#!/usr/bin/env bash
# Makes sure `node` is Node.js 20.19 or later (Vite needs it) with npm beside it.
# Debian 12's own Node.js is 18, so a machine without a recent one gets the
# official Node.js build from the npm registry (the node-linux-<arch> package
# carries the binary itself, so nothing else is downloaded) and a matching npm,
# both installed under CORVANE_NODE_PREFIX (default /usr/local). Any npm can
# fetch them, Debian's included.
set -euo pipefail

min_major=20 min_minor=19
node_version=22.24.0
npm_version=11.19.1
prefix=${CORVANE_NODE_PREFIX:-/usr/local}

fail() {
  echo "bootstrap: $*" >&2
  exit 1
}

recent_node() {
  command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 &&
    node -e "const [a, b] = process.versions.node.split('.').map(Number);
      process.exit(a > $min_major || (a === $min_major && b >= $min_minor) ? 0 : 1)" 2>/dev/null
}

recent_node && exit 0

found="none"
command -v node >/dev/null 2>&1 && found="$(node --version 2>/dev/null || echo unusable) at $(command -v node)"
command -v npm >/dev/null 2>&1 ||
  fail "Node.js $min_major.$min_minor or later is needed (found: $found), and there is no npm to fetch it with; install Debian's npm (apt-get install npm) and run this again"

case "$(uname -m)" in
  x86_64) arch=x64 ;;
  aarch64) arch=arm64 ;;
  *) fail "Node.js $min_major.$min_minor or later is needed (found: $found); there is no registry build for $(uname -m), install it yourself" ;;
esac

echo "bootstrap: Node.js $min_major.$min_minor or later is needed (found: $found); installing Node.js $node_version and npm $npm_version under $prefix"
sudo_cmd=()
[ -w "$prefix" ] || [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" mkdir -p "$prefix"
install=(install --global --prefix "$prefix" --no-audit --no-fund)
"${sudo_cmd[@]}" npm "${install[@]}" "node-linux-$arch@$node_version" ||
  fail "could not install Node.js $node_version from the npm registry (is https://registry.npmjs.org reachable?)"
# The new npm refuses an old Node.js, so the machine's npm fetches it running on the new one.
"${sudo_cmd[@]}" "$prefix/bin/node" "$(readlink -f "$(command -v npm)")" "${install[@]}" "npm@$npm_version" ||
  fail "could not install npm $npm_version from the npm registry (is https://registry.npmjs.org reachable?)"
hash -r

recent_node ||
  fail "Node.js $node_version is installed in $prefix/bin, but \`node\` is still $(node --version) at $(command -v node); put $prefix/bin before $(dirname "$(command -v node)") in PATH"
echo "bootstrap: using Node.js $(node --version) and npm $(npm --version)"
