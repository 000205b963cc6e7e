#!/usr/bin/env bash
# Rewrites the blessed expected files after a reviewed change of output.
#
#   tests/tools/bless.sh                  every example deck and every e2e case
#   tests/tools/bless.sh examples [NAME]  the example decks (or the named ones)
#   tests/tools/bless.sh e2e [CASE ...]   the e2e cases (or the named ones)
#
# Builds torquinal and e2e_compare in the preset BLESS_PRESET (default debug), runs each
# case with --bless and shows which files changed. Review `git diff` before committing.
set -euo pipefail
cd "$(dirname "$0")/../.."
preset=${BLESS_PRESET:-debug}
what=${1:-all}
shift || true

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target torquinal e2e_compare
program=build/$preset/torquinal
compare=build/$preset/tests/e2e_compare
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
if [[ $what == all || $what == examples ]]; then
    decks=()
    if [[ $what == examples && $# -gt 0 ]]; then
        for name in "$@"; do decks+=("examples/${name%.dat}.dat"); done
    else
        decks=(examples/*.dat)
    fi
    for deck in "${decks[@]}"; do
        "$compare" --bless --deck "$program" "$deck" "$work/$(basename "$deck" .dat)" || failed=1
    done
fi
if [[ $what == all || $what == e2e ]]; then
    cases=()
    if [[ $what == e2e && $# -gt 0 ]]; then
        for name in "$@"; do cases+=("tests/e2e/$name"); done
    else
        for dir in tests/e2e/*/; do cases+=("${dir%/}"); done
    fi
    for dir in "${cases[@]}"; do
        "$compare" --bless "$program" "$dir" "$work/e2e/$(basename "$dir")" || failed=1
    done
fi
git status --short -- examples tests/e2e
if ((failed)); then
    echo "some cases did not end with their expected exit code: see above" >&2
    exit 1
fi
