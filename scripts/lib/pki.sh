# Sourced: test certificates and signed test packages for the end-to-end runs.
#
#   pki_make DIR PUBLISHER    a test root CA, and code-signing certificates under it:
#       DIR/ca.pem ca.der         the test root (to be trusted by the prefix)
#       DIR/good.{pem,key}        CN=PUBLISHER, under the test root
#       DIR/other.{pem,key}       CN="Other Test Publisher", under the test root
#       DIR/expired.{pem,key}     CN=PUBLISHER, under the test root, valid 2020 only
#       DIR/rogue.{pem,key}       CN=PUBLISHER, under a second root that nobody trusts
#     Each DIR/<name>.chain.pem holds the certificate and its root for osslsigncode.
#   pki_sign DIR NAME IN OUT  signs a PE or MSI file with DIR/NAME's certificate
#
# The work is skipped when DIR already holds certificates for PUBLISHER.

_pki_openssl_ca_conf() {  # dir
  cat > "$1/ca.cnf" <<CNF
[ca]
default_ca = test_ca
[test_ca]
dir = $1
database = $1/index.txt
new_certs_dir = $1/issued
serial = $1/serial
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
x509_extensions = code_signing
[any]
commonName = supplied
[code_signing]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
}

_pki_root() {  # dir name cn
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj "/CN=$3" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$1/$2.key" -out "$1/$2.pem" 2>/dev/null
}

_pki_leaf() {  # dir name cn root [startdate enddate]
  local d=$1 name=$2 cn=$3 root=$4
  openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=$cn" -keyout "$d/$name.key" -out "$d/$name.csr" 2>/dev/null
  local dates=(-days 825)
  [[ $# -ge 6 ]] && dates=(-startdate "$5" -enddate "$6")
  openssl ca -batch -config "$d/ca.cnf" -cert "$d/$root.pem" -keyfile "$d/$root.key" "${dates[@]}" \
    -in "$d/$name.csr" -out "$d/$name.pem" -notext 2>/dev/null
  cat "$d/$name.pem" "$d/$root.pem" > "$d/$name.chain.pem"
}

pki_make() {  # dir publisher
  local d=$1 publisher=$2
  if [[ -f "$d/good.chain.pem" && "$(cat "$d/publisher" 2>/dev/null)" == "$publisher" ]]; then return 0; fi
  rm -rf "$d"; mkdir -p "$d/issued"
  : > "$d/index.txt"; echo 1000 > "$d/serial"
  _pki_openssl_ca_conf "$d"
  _pki_root "$d" ca "QXA Test Root CA"
  _pki_root "$d" rogue_ca "QXA Untrusted Test Root CA"
  openssl x509 -in "$d/ca.pem" -outform der -out "$d/ca.der"
  _pki_leaf "$d" good "$publisher" ca
  _pki_leaf "$d" other "Other Test Publisher" ca
  _pki_leaf "$d" expired "$publisher" ca 20200101000000Z 20210101000000Z
  _pki_leaf "$d" rogue "$publisher" rogue_ca
  printf '%s' "$publisher" > "$d/publisher"
}

pki_sign() {  # dir name in out
  rm -f "$4"
  osslsigncode sign -certs "$1/$2.chain.pem" -key "$1/$2.key" -h sha256 -n "VantorqAgent" \
    -in "$3" -out "$4" >/dev/null
}
