#!/bin/sh
# Makes a throwaway certificate authority and two server certificates signed by it, for the
# loopback TLS test server: "server" names 127.0.0.1 and localhost, "other" names another host.
# Usage: make_test_certificates.sh <openssl> <output folder>
set -eu
openssl="$1"
out="$2"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$openssl" req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
  -subj "/CN=Lumavoce Test Authority" -keyout "$work/ca.key" -out "$work/ca.pem" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

issue() {
  name="$1"; common="$2"; alt="$3"
  "$openssl" req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -subj "/CN=$common" -keyout "$work/$name.key" -out "$work/$name.csr" 2>/dev/null
  printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' \
    "$alt" > "$work/$name.ext"
  "$openssl" x509 -req -in "$work/$name.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
    -days 3650 -extfile "$work/$name.ext" -out "$work/$name.pem" 2>/dev/null
}
issue server 127.0.0.1 "IP:127.0.0.1,DNS:localhost"
issue other other.invalid "DNS:other.invalid"

cp "$work/ca.pem" "$work/server.pem" "$work/server.key" "$work/other.pem" "$work/other.key" "$out/"
