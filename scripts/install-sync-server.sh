#!/usr/bin/env bash
# Installs the pinned CouchDB-speaking server the sync tests run against (pouchdb-server, see
# tests/sync-server/package-lock.json) into tests/sync-server/node_modules. Installs Debian's
# nodejs and npm first when npm is missing. Does nothing when the installed tree matches the
# lock file. Install scripts are never run: the server runs in memory and needs no native build.
set -euo pipefail
dir="$(cd "$(dirname "$0")/../tests/sync-server" && pwd)"
stamp="$dir/node_modules/.stashwell-lock.sha256"
wanted="$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)"
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && command -v node >/dev/null && exit 0

if ! command -v npm >/dev/null; then
  echo "Installing: nodejs npm"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq nodejs npm
fi

echo "Installing the sync test server (npm ci in tests/sync-server)"
if (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error); then
  echo "$wanted" >"$stamp"
else
  # The build does not need it; the sync tests fail and say how to install it.
  echo "warning: could not install the sync test server; the sync tests will fail" >&2
fi
