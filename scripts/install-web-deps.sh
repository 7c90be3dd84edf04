#!/usr/bin/env bash
# Installs the browser test's packages from npm (playwright-core, which drives the browser, and
# axe-core, its accessibility audit) into tests/web/browser when one is missing or another
# version (exactly the versions of its package-lock.json). Debian's chromium comes with install-deps.sh.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
browser_tests="$here/tests/web/browser"

if ! command -v npm >/dev/null 2>&1; then
  echo "npm is missing: install nodejs and npm (Debian: apt-get install -y nodejs npm)" >&2
  exit 1
fi

version_of() { node -p "require(process.argv[1])$2" "$1" 2>/dev/null || true; }
missing=""
for package in playwright-core axe-core; do
  wanted="$(version_of "$browser_tests/package-lock.json" ".packages['node_modules/$package'].version")"
  installed="$(version_of "$browser_tests/node_modules/$package/package.json" ".version")"
  [ "$wanted" = "$installed" ] || missing="$missing $package $wanted"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing (npm ci in tests/web/browser)"
  (cd "$browser_tests" && npm ci --no-audit --no-fund --loglevel=error)
fi
