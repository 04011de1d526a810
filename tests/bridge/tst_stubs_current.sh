#!/bin/sh
# Fails when the committed bridge files differ from what bindgen writes now.
#   tst_stubs_current.sh BINDGEN REPO_DIR SCRATCH_DIR
set -eu
bindgen=$1
repo=$2
out=$3
rm -rf "$out"
mkdir -p "$out"
"$bindgen" "$out"
status=0
for f in main/App.js main/App.d.ts models.ts; do
    if ! diff -u "$repo/frontend/bridge/$f" "$out/$f"; then
        echo "frontend/bridge/$f is out of date: run bindgen frontend/bridge" >&2
        status=1
    fi
done
# Nothing else belongs in the generated folder.
extra=$(cd "$repo/frontend/bridge" && find . -type f ! -path ./main/App.js ! -path ./main/App.d.ts ! -path ./models.ts)
if [ -n "$extra" ]; then
    echo "unexpected files in frontend/bridge: $extra" >&2
    status=1
fi
exit $status
