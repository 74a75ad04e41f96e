#!/bin/sh
# Runs the Windows tests of the system's certificate store (TlsTrust.*) with
# the certificate that make_trusted_peer.sh made among the machine's
# authorities: in a mount namespace of its own, that bundle is bound over
# /etc/ssl/certs/ca-certificates.crt, from which wine makes its ROOT store,
# and the tests run in a wine prefix of their own, made here, whose store no
# program outside the namespace fills. Nothing of the machine changes.
#   run_with_trusted_peer.sh DIR WINE64 TEST_EXE
set -eu
dir=$1 wine=$2 exe=$3
exec unshare --mount sh -c '
  set -eu
  mount --bind "$0/bundle.pem" /etc/ssl/certs/ca-certificates.crt
  export WINEPREFIX="$0/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineserver=$(dirname "$1")/wineserver
  "$1" wineboot --init </dev/null >/dev/null 2>&1 || true
  status=0
  TESSARY_TEST_TRUSTED_PEER="Z:$0" "$1" "$2" --gtest_filter="TlsTrust.*" </dev/null || status=$?
  "$wineserver" -k 2>/dev/null || true
  exit $status
' "$dir" "$wine" "$exe"
