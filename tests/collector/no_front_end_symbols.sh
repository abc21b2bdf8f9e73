#!/bin/bash
# The collector reads reports through report/ alone: its binary holds nothing of the front-end
# (its routines, tables and line lists) nor of the kit.
set -euo pipefail
binary=$1
symbols=$(nm --demangle "$binary")
[ -n "$symbols" ] || { echo "no symbols in $binary" >&2; exit 1; }
grep -n 'report::parse_report' <<<"$symbols" >/dev/null || { echo "report::parse_report is not in $binary" >&2; exit 1; }
if found=$(grep -E 'RESULTAT|TRAITEMENT_TEST|RUN_COMPLETE_TEST|ADD_REPORT_HEADER|TTextLines|TResultat|TTestEntry|EFrontError|\bB(Rect|Point|Window|Looper|Application|View)\b' <<<"$symbols"); then
  echo "front-end or kit symbols in $binary:" >&2
  head -n 20 <<<"$found" >&2
  exit 1
fi
echo "ok: no front-end or kit symbol in $(basename "$binary")"
