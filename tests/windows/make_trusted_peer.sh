#!/bin/sh
# Makes the certificate of a TLS peer that the Windows system store trusts
# under wine: wine makes its ROOT store from this machine's authorities
# (/etc/ssl/certs/ca-certificates.crt), so the test runs with a bundle of
# those and this certificate bound over that file in a mount namespace of its
# own (tests/windows.cmake); nothing of the machine changes.
set -eu
dir=$1
rm -rf "$dir"
mkdir -p "$dir"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 7 \
  -keyout "$dir/key.pem" -out "$dir/cert.pem" -subj "/CN=tessary trusted test peer" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,digitalSignature,keyCertSign" \
  -addext "extendedKeyUsage=serverAuth" -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" 2>/dev/null
cat /etc/ssl/certs/ca-certificates.crt "$dir/cert.pem" >"$dir/bundle.pem"
