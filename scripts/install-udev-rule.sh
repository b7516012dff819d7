#!/usr/bin/env bash
# Installs the udev rule that lets the user at the machine's screen reach the instruments' HID
# nodes, for a program run from its build folder (./run.sh) or installed into a prefix: udev
# reads /etc/udev/rules.d and /usr/lib/udev/rules.d, never a prefix's lib/udev.
# The Debian package owns its own copy in /usr/lib/udev/rules.d: while it is installed, this
# script leaves the rule to it and writes nothing; installed later, the package removes the copy
# written here (known by its first line) so that one rule is left, the package's.
set -euo pipefail
RULE=70-tarvex-instrument.rules
SRC="$(dirname "$0")/udev/$RULE"
DST=/etc/udev/rules.d/$RULE
PACKAGED=/usr/lib/udev/rules.d/$RULE
MARK="# Written by Tarvex's scripts/install-udev-rule.sh; the package tarvex replaces it with its own."
[[ -e $PACKAGED ]] && exit 0
if [[ -f $DST ]] && cmp -s <(printf '%s\n' "$MARK"; cat "$SRC") "$DST"; then exit 0; fi
# Not this script's: neither marked, nor the rule as an earlier version of it wrote it (unmarked).
if [[ -f $DST && $(head -n 1 "$DST") != "$MARK" ]] && ! cmp -s "$SRC" "$DST"; then
  echo "install-udev-rule: $DST is not this script's (the administrator's own): left as it is"
  exit 0
fi
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "install-udev-rule: installing $DST"
{ printf '%s\n' "$MARK"; cat "$SRC"; } | $SUDO install -D -m 0644 /dev/stdin "$DST"
# Without a running udev (a container) the rule waits for the next start.
$SUDO udevadm control --reload-rules >/dev/null 2>&1 || true
$SUDO udevadm trigger --subsystem-match=hidraw --action=change >/dev/null 2>&1 || true
