#!/usr/bin/env bash
# Runs the given command with the environment the tests need. Tests start
# their own peers (servers, daemons) themselves; this only sets common ground.
set -euo pipefail
export QT_QPA_PLATFORM=offscreen
exec "$@"
