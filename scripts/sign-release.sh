#!/usr/bin/env bash
# The publisher's tool for signed releases, over openssl.
#
#   sign-release.sh keygen PRIVATE.pem PUBLIC.pem
#       Makes a new key pair (ECDSA, curve P-256). Keep PRIVATE.pem offline;
#       build the programs with -DQAV_RELEASE_PUBLIC_KEY=PUBLIC.pem.
#   sign-release.sh sign PRIVATE.pem RELEASE.exe
#       Prints the line "sig=<hex>" for the service's answer: the signature
#       (SHA-256, DER form, in hex) over every byte of the release file.
#   sign-release.sh verify PUBLIC.pem RELEASE.exe HEX
#       Checks a signature as the programs will; exit 0 when it holds.
set -euo pipefail

usage() { sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ $# -ge 1 ] || usage

case $1 in
  keygen)
    [ $# -eq 3 ] || usage
    [ ! -e "$2" ] || { echo "sign-release.sh: $2 exists; not overwritten" >&2; exit 1; }
    (umask 077 && openssl ecparam -name prime256v1 -genkey -noout -out "$2")
    openssl ec -in "$2" -pubout -out "$3" 2>/dev/null
    echo "private key: $2 (keep it secret)"
    echo "public key:  $3 (build with -DQAV_RELEASE_PUBLIC_KEY=$3)"
    ;;
  sign)
    [ $# -eq 3 ] || usage
    hex=$(openssl dgst -sha256 -sign "$2" "$3" | od -An -v -tx1 | tr -d ' \n')
    echo "sig=$hex"
    ;;
  verify)
    [ $# -eq 4 ] || usage
    der=$(mktemp)
    trap 'rm -f "$der"' EXIT
    hex=${4#sig=}
    [[ $hex =~ ^([0-9a-fA-F]{2})+$ ]] || { echo "sign-release.sh: no hex signature" >&2; exit 1; }
    printf "$(printf '%s' "$hex" | sed 's/../\\x&/g')" >"$der"
    openssl dgst -sha256 -verify "$2" -signature "$der" "$3"
    ;;
  *) usage ;;
esac
