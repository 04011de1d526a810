#!/usr/bin/env bash
# Checks the C++ files a change touches against .clang-format (check mode,
# changes nothing). The change: everything since $ORBEL_FORMAT_BASE when set,
# else since the merge base with the upstream branch when that is behind, else
# the last commit; a clone holding one commit checks every tracked C++ file.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
[ -n "$format" ] || { echo "check-format: clang-format is missing (see scripts/install-deps.sh)" >&2; exit 1; }

base="${ORBEL_FORMAT_BASE:-}"
if [ -z "$base" ]; then
  upstream=$(git rev-parse -q --verify '@{upstream}' 2>/dev/null || true)
  if [ -n "$upstream" ] && [ "$(git merge-base HEAD "$upstream")" != "$(git rev-parse HEAD)" ]; then
    base=$(git merge-base HEAD "$upstream")
  elif git rev-parse -q --verify HEAD~1 >/dev/null; then
    base=HEAD~1
  fi
fi

pattern=('*.cpp' '*.h' '*.hpp' '*.cc')
if [ -n "$base" ]; then
  mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" -- "${pattern[@]}")
  what="changed since $(git rev-parse --short "$base")"
else
  mapfile -t files < <(git ls-files -- "${pattern[@]}")
  what="tracked"
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: no C++ files $what"
  exit 0
fi
echo "check-format: ${#files[@]} C++ files $what"
"$format" --dry-run -Werror "${files[@]}"
