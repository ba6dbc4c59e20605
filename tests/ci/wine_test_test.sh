#!/usr/bin/env bash
# The Wine wrapper starts a program again only when it ended before printing anything, and
# never turns a failure into a pass.
set -u
wrapper=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A stand-in for wine: each start takes the next behaviour from the list in $work/plan.
cat >"$work/wine" <<'FAKE'
#!/usr/bin/env bash
plan=$(dirname "$0")/plan
step=$(head -n 1 "$plan")
sed -i 1d "$plan"
echo start >>"$(dirname "$0")/starts"
case $step in
silent-fail) exit 5 ;;
crash) echo "[ RUN      ] Suite.Case"; exit 3 ;;
pass) echo "[  PASSED  ] 1 test."; exit 0 ;;
esac
FAKE
chmod +x "$work/wine"

failures=0
# plan (starts in order) | expected status | expected starts
while IFS='|' read -r plan status starts; do
    printf '%s\n' $plan >"$work/plan"
    rm -f "$work/starts"
    bash "$wrapper" "$work/wine" program.exe >/dev/null 2>&1
    got=$?
    got_starts=$(wc -l <"$work/starts")
    if [ "$got" -ne "$status" ] || [ "$got_starts" -ne "$starts" ]; then
        echo "FAIL: plan '$plan': status $got (want $status), starts $got_starts (want $starts)"
        failures=$((failures + 1))
    fi
done <<'CASES'
pass|0|1
silent-fail pass|0|2
silent-fail silent-fail pass|0|3
silent-fail silent-fail silent-fail pass|5|3
crash pass|3|1
silent-fail crash|3|2
CASES
[ "$failures" -eq 0 ] && echo "all cases pass"
exit "$failures"
