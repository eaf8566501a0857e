#!/usr/bin/env bash
# Makes the certificates of the HTTPS tests in the folder given: a test authority (ca.pem) and
# server certificates with their keys: good (localhost and 127.0.0.1, signed by the authority),
# wronghost (signed, but for another name), expired (signed, for localhost, long past), unknown
# (for localhost, signed by an authority nobody trusts).
set -euo pipefail
cd "$1"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1.key" 2>/dev/null; }
authority() {
  key "$1"
  openssl req -x509 -new -key "$1.key" -out "$1.pem" -days 30 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
  : > "$1.index"
  echo 01 > "$1.serial"
  cat > "$1.cnf" <<CONF
[ca]
default_ca = this
[this]
database = $1.index
new_certs_dir = .
certificate = $1.pem
private_key = $1.key
serial = $1.serial
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
CONF
}
# server <name> <authority> <subject alt names> <start> <end>
server() {
  key "$1"
  openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$1"
  echo "subjectAltName=$3" > "$1.ext"
  echo "extendedKeyUsage=serverAuth" >> "$1.ext"
  openssl ca -batch -notext -config "$2.cnf" -in "$1.csr" -out "$1.pem" -extfile "$1.ext" \
    -startdate "$4" -enddate "$5" 2>/dev/null
}
now=$(date -u -d '-1 day' +%Y%m%d%H%M%SZ)
later=$(date -u -d '+30 days' +%Y%m%d%H%M%SZ)
authority ca "Pipspire Test Authority"
authority stranger "Nobody Trusts This"
server good ca "DNS:localhost,IP:127.0.0.1" "$now" "$later"
server wronghost ca "DNS:scores.other.invalid" "$now" "$later"
server expired ca "DNS:localhost,IP:127.0.0.1" 20200101000000Z 20200201000000Z
server unknown stranger "DNS:localhost,IP:127.0.0.1" "$now" "$later"
