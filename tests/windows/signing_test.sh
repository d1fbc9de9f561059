#!/usr/bin/env bash
# Signing as scripts/package.sh does it with a certificate, with a throw-away self-signed one made
# here: packaging/windows/sign.sh signs a copy of the program, cmake/BuildMsi.cmake packs that copy
# into an installer, sign.sh signs the installer. Then osslsigncode verifies both signatures
# against that certificate (and refuses them against another), the signed program passes the
# header and resource checks but for the signature's fields, the installer holds the signed
# program, the built program is left unsigned, and the password was on no command line (as ps
# would show it) and in no output, but in files that only the user could read.
# Usage: signing_test.sh <sign.sh> <program.exe> <icon.ico> <pe_resources_test.py>
#          <application address> <product name> <cmake> <BuildMsi.cmake> <-Dname=value>...
# The -D values are those of the build's installer but PROGRAM, ICON and OUTPUT, which the test
# sets.
set -euo pipefail
sign=$1 program=$2 icon=$3 pe_test=$4 app_url=$5 product=$6 cmake=$7 build_msi=$8
shift 8

work=$(mktemp -d /tmp/vantrel-signing.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

unsigned_before=$(sha256sum <"$program")

# The throw-away certificate, for code signing, and its PKCS#12 file under a random password.
umask 077
password=$(openssl rand -hex 16)
printf '%s' "$password" >password.txt
make_certificate() {  # <name>
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Vantrel signing test $1" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$1.key" -out "$1.pem" 2>/dev/null
}
make_certificate signer
make_certificate other
openssl pkcs12 -export -inkey signer.key -in signer.pem -out signer.p12 -passout file:password.txt

# osslsigncode as sign.sh calls it: a stand-in first on the PATH records its command line (what ps
# would show) and the rights of the password file it is given, then runs the real one.
mkdir shim
cat >shim/osslsigncode <<EOF
#!/usr/bin/env bash
printf '%s\n' "\$*" >>"$work/arguments.txt"
previous=
for argument in "\$@"; do
  [ "\$previous" = -readpass ] && stat -c %a "\$argument" >>"$work/password-file-modes.txt"
  previous=\$argument
done
exec $(command -v osslsigncode) "\$@"
EOF
chmod +x shim/osslsigncode
: >arguments.txt
: >password-file-modes.txt

cp "$icon" icon.ico
export VANTREL_SIGN_CERTIFICATE=$work/signer.p12 VANTREL_SIGN_PASSWORD=$password
status=0
{
  PATH=$work/shim:$PATH "$sign" "$program" signed/vantrel-desktop.exe "$product" "$app_url" &&
    "$cmake" "$@" -DPROGRAM=signed/vantrel-desktop.exe -DICON=icon.ico -DOUTPUT=unsigned.msi \
      -P "$build_msi" &&
    PATH=$work/shim:$PATH "$sign" unsigned.msi signed/installer.msi "$product" "$app_url"
} >output.txt 2>&1 || status=$?
unset VANTREL_SIGN_PASSWORD
if [ $status -ne 0 ]; then
  fail "signing ended with $status:"
  cat output.txt
  exit 1
fi

grep -qF "$password" output.txt && fail "the signing's output shows the password"
[ "$(wc -l <arguments.txt)" -eq 2 ] || fail "osslsigncode ran $(wc -l <arguments.txt) times, not 2"
grep -qF -- "$password" arguments.txt && fail "the password was on osslsigncode's command line"
[ "$(sort -u password-file-modes.txt)" = 600 ] ||
  fail "the password files had the rights $(sort -u password-file-modes.txt | xargs), not 600"

for file in signed/vantrel-desktop.exe signed/installer.msi; do
  if ! osslsigncode verify -CAfile signer.pem -in "$file" >verify.txt 2>&1; then
    fail "osslsigncode does not verify $file against the signing certificate:"
    cat verify.txt
  fi
  if osslsigncode verify -CAfile other.pem -in "$file" >/dev/null 2>&1; then
    fail "osslsigncode verifies $file against another certificate"
  fi
done
osslsigncode verify -CAfile signer.pem -in signed/vantrel-desktop.exe 2>&1 |
  grep -qF "Vantrel signing test signer" || fail "the program's signature names another signer"

/usr/bin/python3 "$pe_test" --signed signed/vantrel-desktop.exe "$icon" || fail "the signed program"

# The installer packs the signed program.
mkdir extracted
(cd extracted && msiextract ../signed/installer.msi >/dev/null)
packed=$(find extracted -name vantrel-desktop.exe)
if [ -z "$packed" ] || ! cmp -s "$packed" signed/vantrel-desktop.exe; then
  fail "the signed installer does not hold the signed program (found: ${packed:-nothing})"
fi

[ "$(sha256sum <"$program")" = "$unsigned_before" ] || fail "signing changed the built program"

[ $failed -eq 0 ] && echo "signed the program and the installer; both signatures verify"
exit $failed
