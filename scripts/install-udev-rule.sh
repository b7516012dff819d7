#!/usr/bin/env bash
# Installs the udev rule that lets the user at the machine's screen reach the instruments' HID
# nodes, for a program run from its build folder (./run.sh) or installed into a prefix: udev
# reads /etc/udev/rules.d and /usr/lib/udev/rules.d, never a prefix's lib/udev.
# The Debian package owns its own copy in /usr/lib/udev/rules.d: while it is installed, this
# script leaves the rule to it and writes nothing.
set -euo pipefail
RULE=70-tarvex-instrument.rules
SRC="$(dirname "$0")/udev/$RULE"
DST=/etc/udev/rules.d/$RULE
PACKAGED=/usr/lib/udev/rules.d/$RULE
if cmp -s "$SRC" "$PACKAGED" 2>/dev/null || cmp -s "$SRC" "$DST" 2>/dev/null; then exit 0; fi
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "install-udev-rule: installing $DST"
$SUDO install -D -m 0644 "$SRC" "$DST"
# Without a running udev (a container) the rule waits for the next start.
$SUDO udevadm control --reload-rules >/dev/null 2>&1 || true
$SUDO udevadm trigger --subsystem-match=hidraw --action=change >/dev/null 2>&1 || true
