#!/usr/bin/env bash
# A manual page against its program: every option that --help lists is described in the page,
# every option that the page describes is one the program knows, and man formats the page
# without a warning.
set -euo pipefail
program=$1
page=$2
fail() { echo "FAILED: $*"; exit 1; }

help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help)
in_help=$(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
in_page=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | grep -o -- '\\-\\-[a-z][a-z\\-]*' |
          sed 's/\\-/-/g' | sort -u)
[ -n "$in_help" ] || fail "$program --help lists no option"
missing=$(comm -23 <(echo "$in_help") <(echo "$in_page"))
[ -z "$missing" ] || fail "$page does not describe:" $missing
unknown=$(comm -13 <(echo "$in_help") <(echo "$in_page"))
[ -z "$unknown" ] || fail "$page describes options that $program does not know:" $unknown

warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns about $page: $warnings"
echo "$page describes the $(wc -l <<<"$in_help") options of $(basename "$program")"
