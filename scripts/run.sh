#!/usr/bin/env bash
# Builds the application and starts it from build/app, where it finds korvanis, icones/ and writes result.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
cd build/app
exec ./korvanis-gui
