#!/usr/bin/env bash
# The layer check on a two-layer fixture: the tree as it stands passes, and an
# include or a link line reaching up fails, naming the file and the include.
set -euo pipefail
script="$1"
fixture="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0

expect() { # name, expected status (0 or 1), expected text in the output
  local name="$1" want="$2" text="$3" got=0 out
  out="$("$script" --root "$work/tree" --layers "low high" 2>&1)" || got=$?
  if [ "$got" -ne "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL $name: status $got (want $want), output:"; echo "$out"; status=1
  else
    echo "ok   $name"
  fi
}
fresh() { rm -rf "$work/tree"; cp -r "$fixture" "$work/tree"; }

fresh
expect "clean tree passes" 0 "every folder uses only its own and lower layers"

fresh
printf '#include "high/high.h"\n' >>"$work/tree/low/low.cpp"
expect "upward include in a source" 1 'low/low.cpp:7: low/ includes high/, a higher layer: #include "high/high.h"'

fresh
printf '#include  "high/high.h" // indented\n' >>"$work/tree/low/low.h"
expect "upward include in a header" 1 "low/low.h:5: low/ includes high/"

fresh
printf '#include <high/high.h>\n' >>"$work/tree/low/low.cpp"
expect "upward include in angle brackets" 1 'low/low.cpp:7: low/ includes high/, a higher layer: #include <high/high.h>'

fresh
printf '#include <high/missing.h>\n' >>"$work/tree/low/low.cpp"
expect "angle brackets naming no file of ours are the system's" 0 "every folder uses only"

fresh
printf 'trialto_library(trialto_low trialto_high)\n' >"$work/tree/low/CMakeLists.txt"
expect "upward link line" 1 "low/CMakeLists.txt:1: low/ links trialto_high, a higher layer"

fresh
printf 'set_target_properties(trialto_low PROPERTIES LINK_INTERFACE_MULTIPLICITY 4)\n' >>"$work/tree/low/CMakeLists.txt"
expect "repeated link lines" 1 "repeated link lines hide a cycle"

fresh
printf '#include "other/thing.h"\n#include <vector>\n' >>"$work/tree/low/low.cpp"
expect "folders outside the layers are not judged" 0 "every folder uses only"
exit $status
