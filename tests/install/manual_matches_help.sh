#!/usr/bin/env bash
# lodepak(1) against lodepak --help: every option, command form and exit status the help names
# must be in the manual as man shows it.
#   manual_matches_help.sh LODEPAK MANUAL
set -uo pipefail
help=$("$1" --help) || { echo "lodepak --help failed" >&2; exit 1; }
# One line of words, as groff fills the page.
flat() { tr -s ' \t\n' '   '; }
page=$(LC_ALL=C groff -man -Tascii -P-cbou "$2" 2>/dev/null | flat)
[ -n "$page" ] || { echo "no manual at $2" >&2; exit 1; }
missing=0
need() { grep -qF -- "$1" <<<"$page" || { echo "the manual lacks: $1" >&2; missing=1; }; }
for option in $(grep -oE '(^|[][ ,])--?[A-Za-z0-9][A-Za-z0-9-]*' <<<"$help" | tr -d '[], ' | sort -u); do
  need "$option"
done
# Each command's form heads an entry of its own.
lines=$(LC_ALL=C groff -man -Tascii -P-cbou "$2" 2>/dev/null | sed 's/^ *//; s/  */ /g')
while IFS= read -r form; do
  grep -qxF -- "$form" <<<"$lines" || { echo "the manual has no entry: $form" >&2; missing=1; }
done < <(grep -E '^  [a-z][a-z-]* ARCHIVE' <<<"$help" | sed 's/^  //; s/  .*//')
# Each exit status with its meaning.
while IFS= read -r line; do
  need "$(flat <<<"$line" | sed 's/^ //; s/ $//')"
done < <(sed -n '/^Exit status:/,$p' <<<"$help" | grep -E '^ +[0-9]+ ')
[ "$missing" -eq 0 ] && echo "ok: the manual names all that --help names"
exit $missing
