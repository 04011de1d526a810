#!/bin/sh
# Compiles the page-side models to a scratch folder and runs their tests.
#   run-models-test.sh REPO_DIR SCRATCH_DIR
set -eu
repo=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
"$repo/node_modules/.bin/tsc" --outDir "$out" --module commonjs --target ES2020 --strict \
    "$repo/frontend/bridge/models.ts"
ORBEL_MODELS_JS="$out/models.js" exec node --test "$repo/tests/bridge/tst_models.cjs"
