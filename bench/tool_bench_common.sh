# Shared by the nokra tool benchmarks (sourced, not run).
#
# find_nokra NOKRA: sets $nokra to NOKRA, else to build/bench/nokra or
# build/default/nokra, whichever exists first.
# need SCRIPT TOOL...: ends the script with status 2 when a TOOL is missing.
# Both need $here, the bench directory.
find_nokra() {
  nokra=${1:-}
  if [ -z "$nokra" ]; then
    for candidate in "$here/../build/bench/nokra" "$here/../build/default/nokra"; do
      if [ -x "$candidate" ]; then nokra=$candidate; break; fi
    done
  fi
}

need() {
  script=$1; shift
  for tool in "$@"; do
    command -v "$tool" > /dev/null || { echo "$script: $tool not found" >&2; exit 2; }
  done
}
