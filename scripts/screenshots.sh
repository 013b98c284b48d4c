#!/usr/bin/env bash
# Writes PNG pictures of the main window's two views, the progress dialog
# after a run and the About box into
# build/test/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/test.sh --filter ScreenshotTest >/dev/null
ls -1 "$PWD"/build/test/screenshots/*.png
