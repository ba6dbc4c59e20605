#!/usr/bin/env bash
# The settings file's manual page against the parser and the file the package installs: every
# section and entry that the parser reads is described in the page and shown in the installed
# example, the page describes no entry the parser does not know, and man formats the page
# without a warning.
set -euo pipefail
page=$1
parser=$2
example=$3
fail() { echo "FAILED: $*"; exit 1; }

# What the parser reads: its sections and the entries it compares names with (ports are COMn).
read_sections=$(grep -o 'section != "[a-z]*"' "$parser" | grep -o '"[a-z]*"' | tr -d '"' | sort -u)
read_entries=$(grep -o 'name == "[a-z_]*"' "$parser" | grep -o '"[a-z_]*"' | tr -d '"' | sort -u)
[ -n "$read_sections" ] && [ -n "$read_entries" ] || fail "no section or entry found in $parser"

page_sections=$(sed -n 's/^\.SH "\[\([a-z]*\)\]"$/\1/p' "$page" | sort -u)
page_entries=$(sed -n 's/^\.BI "\([a-z_]*\) = ".*/\1/p' "$page" | sort -u)
example_sections=$(grep -o '^\[[a-z]*\]' "$example" | tr -d '[]' | sort -u)
example_entries=$(grep -o '^;\?[a-z_]* *=' "$example" | tr -d ';= ' | sort -u)

same() {  # $1: what, $2: expected list, $3: found list
    [ "$2" = "$3" ] || fail "$1: expected [$(echo $2)], found [$(echo $3)]"
}
same "sections described in $page" "$read_sections" "$page_sections"
same "entries described in $page" "$read_entries" "$page_entries"
same "sections of the installed $example" "$read_sections" "$example_sections"
same "entries shown in the installed $example" "$read_entries" "$example_entries"
grep -q '^\.BI COM n " = " device' "$page" || fail "$page does not describe the ports' COMn entries"

warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns about $page: $warnings"
echo "$page describes the sections $(echo $read_sections) and the entries $(echo $read_entries)"
