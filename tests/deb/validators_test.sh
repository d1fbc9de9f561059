#!/usr/bin/env bash
# What Debian's and the desktops' validators say of the package: lintian (no error, no warning),
# appstreamcli on the AppStream file and on the tree it describes, desktop-file-validate on the menu
# entry (not a word, not even a hint). appstreamcli checks no address over the network (--no-net).
# Usage: validators_test.sh <package.deb> <menu entry> <AppStream file>, both paths below /usr
set -euo pipefail
deb=$1 entry=$2 metainfo=$3
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb --extract "$deb" "$tree"

failed=0
validate() {  # <name> <command>...: runs a validator, shows what it said when it fails
  local output
  if ! output=$("${@:2}" 2>&1); then
    printf 'FAILED: %s\n%s\n' "$1" "$output"
    failed=1
  fi
}
validate lintian lintian --fail-on error,warning "$deb"
validate "appstreamcli validate" appstreamcli validate --no-net --pedantic "$tree/usr/$metainfo"
validate "appstreamcli validate-tree" appstreamcli validate-tree --no-net --pedantic "$tree"
# desktop-file-validate exits 0 on warnings and hints (two main categories, say): it must say nothing.
entry_report=$(desktop-file-validate "$tree/usr/$entry" 2>&1) || true
if [ -n "$entry_report" ]; then
  printf 'FAILED: desktop-file-validate\n%s\n' "$entry_report"
  failed=1
fi
[ $failed -eq 0 ] && echo "lintian, appstreamcli and desktop-file-validate accept $deb"
exit $failed
