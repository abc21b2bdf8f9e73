#!/bin/sh
# A benchmark for the tests: each -bN prints a fixed output shaped like the real one's.
# Files beside it change one run of test N: "output-bN" is printed instead of its output;
# "fail-bN" then goes to standard error and the run ends with status 1; while "hold" exists,
# the run marks "started-bN" and waits for "go-bN". Every run appends its arguments to "runs".
here=$(dirname "$0")
echo "$*" >> "$here/runs"
if [ -e "$here/hold" ]; then
  : > "$here/started$1"
  while [ ! -e "$here/go$1" ]; do sleep 0.01; done
fi
if [ -e "$here/output$1" ]; then
  cat "$here/output$1"
else
  case "$1" in
  -b1) printf '%s\n' "INTmark (writing)" "" "block 4 Kb:        4000.25 Mb/s" "block 8 Kb:        4100.75 Mb/s" ;;
  -b2) printf '%s\n' "INTmark (reading)" "" "block 4 Kb:        3980.25 Mb/s" "block 8 Kb:        3970.50 Mb/s" \
         "block 16 Kb:       3990.00 Mb/s" ;;
  -b3) printf '%s\n' "INTmem" "copy:              3000.50 Mb/s" "scale:             2990.00 Mb/s" \
         "AVERAGE:           2999.75 Mb/s" ;;
  -b4) printf '%s\n' "FLOATmark (writing)" "block 4 Kb:        3500.00 Mb/s" ;;
  -b5) printf '%s\n' "FLOATmark (reading)" "block 4 Kb:        4853.31 Mb/s" ;;
  -b6) printf '%s\r\n' "FLOATmem" "add:               2100.00 Mb/s" "AVERAGE:           2100.125 Mb/s" ;;
  *) echo "korvanis: unknown arguments: $*" >&2; exit 2 ;;
  esac
fi
if [ -e "$here/fail$1" ]; then
  cat "$here/fail$1" >&2
  exit 1
fi
