#!/usr/bin/env bash
# Installs what the browser test needs when it is missing: Debian's chromium, and playwright-core
# from npm into tests/web/browser (exactly the versions of its package-lock.json).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
browser_tests="$here/tests/web/browser"

if ! command -v chromium >/dev/null 2>&1 && ! command -v chromium-browser >/dev/null 2>&1; then
  echo "Installing: chromium"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Not root: run  sudo apt-get update && sudo apt-get install -y chromium" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends chromium
fi

if ! command -v npm >/dev/null 2>&1; then
  echo "npm is missing: install nodejs and npm (Debian: apt-get install -y nodejs npm)" >&2
  exit 1
fi

version_of() { node -p "require(process.argv[1])$2" "$1" 2>/dev/null || true; }
wanted="$(version_of "$browser_tests/package-lock.json" ".packages['node_modules/playwright-core'].version")"
installed="$(version_of "$browser_tests/node_modules/playwright-core/package.json" ".version")"
if [ "$wanted" != "$installed" ]; then
  echo "Installing: playwright-core $wanted (npm ci in tests/web/browser)"
  (cd "$browser_tests" && npm ci --no-audit --no-fund --loglevel=error)
fi
