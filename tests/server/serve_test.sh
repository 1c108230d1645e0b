#!/usr/bin/env bash
# inmem serve as people run it, driven by real clients on loopback: Debian's
# sblim-wbemcli for each operation it has, curl for raw requests (limits,
# malformed XML, keep-alive, chunked answers), HTTPS with a users file, and
# a snapshot across a restart. Every server and client call is bounded in
# time; every server stops by itself (SIGTERM) before the script ends.
#   serve_test.sh TOOL FIXTURE MACHINE-ROOT WORKDIR
# With INMEM_CIM_DTD naming the CIM-XML DTD, large answers are checked
# against it too.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$1 fixture=$2 machine=$3 work=$4 dtd=${INMEM_CIM_DTD:-}
for program in wbemcli curl openssl xmllint; do
  command -v $program > /dev/null || { echo "$program is missing: scripts/install-deps.sh installs it"; exit 1; }
done
rm -rf "$work" && mkdir -p "$work" && cd "$work"

pid=
# shellcheck source=../support/serve_process.sh
source "$here/../support/serve_process.sh"
trap stop_server_now EXIT
fail() { echo "FAIL: $*"; echo "--- server log:"; cat serve.log 2> /dev/null || true; exit 1; }

# start ARGS...: runs inmem ARGS in the background; sets pid and port (the
# first address it listens on).
start() {
  start_inmem serve.log serve.log 's#.*listening on https\{0,1\}://127\.0\.0\.1:\([0-9]*\)/cimom.*#\1#p' "$@"
}
# stop: SIGTERM, and the server must end cleanly by itself.
stop() {
  term_server
  local status=0
  wait $pid || status=$?
  pid=
  [ $status -eq 0 ] || fail "the server ended with status $status on SIGTERM"
  grep -q "inmem serve: stopping" serve.log || fail "no stopping line"
}
# expect WHAT PATTERN COMMAND...: the command's output (stdout and stderr)
# matches the extended regular expression PATTERN.
expect() {
  local what=$1 pattern=$2
  shift 2
  local out
  if declare -F "$1" > /dev/null; then
    out=$("$@" 2>&1) || true  # a function of this script, bounded by its own calls
  else
    out=$(timeout 20 "$@" 2>&1) || true
  fi
  grep -Eq -- "$pattern" <<< "$out" || fail "$what: expected /$pattern/ in:
$out"
}
count() { timeout 20 "$@" 2>&1 | grep -c . || true; }
# post METHOD PARAMS [CURL ARGS...]: one intrinsic call with curl; prints the
# HTTP status line and headers, then the body.
post() {
  local method=$1 params=$2
  shift 2
  curl -s -i --max-time 20 -H "CIMOperation: MethodCall" -H "CIMMethod: $method" -H "CIMObject: root%2Fcimv2" \
    -H "Content-Type: application/xml; charset=utf-8" "$@" \
    --data-binary "<?xml version=\"1.0\"?><CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><MESSAGE ID=\"9\" PROTOCOLVERSION=\"1.0\"><SIMPLEREQ><IMETHODCALL NAME=\"$method\"><LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/><NAMESPACE NAME=\"cimv2\"/></LOCALNAMESPACEPATH>$params</IMETHODCALL></SIMPLEREQ></MESSAGE></CIM>" \
    http://127.0.0.1:$port/cimom
}

# --- every wbemcli operation on the fixture, then a snapshot on SIGTERM.
start -m "$fixture" serve --listen 127.0.0.1:0 --snapshot snap.mof --max-body 65536
u=http://127.0.0.1:$port/root/cimv2
alpha="$u:Test_System.Name=\"alpha\""
sdc="$u:Test_Disk.Id=\"sdc\",Slot=2"
expect "gc" 'Test_System .*Cores=.*Memory=.*Name=' wbemcli gc "$u:Test_System"
[ "$(count wbemcli ecn "$u:")" = 4 ] || fail "ecn: not the four classes"
expect "ec" 'Test_SystemDisk Disk=,System=' wbemcli ec "$u:"
expect "gi" '^-Tags="rack 4","blue"$' wbemcli -nl gi "$alpha"
expect "gi" '^-Caption="Alpha <main> & "only""$' wbemcli -nl gi "$alpha"
[ "$(count wbemcli ei "$u:Test_Disk")" = 2 ] || fail "ei: not two disks"
expect "ei" '-R64=-2.25e-10' wbemcli -nl ei "$u:Test_Disk"
[ "$(count wbemcli ein "$u:Test_Element")" = 3 ] || fail "ein: not three elements"
expect "ai" 'Test_Disk.Id="sdb",Slot=1 Id="sdb",Kind=3' wbemcli ai -ac Test_SystemDisk "$alpha" Id,Kind
[ "$(count wbemcli ain -arc Test_Disk "$alpha")" = 2 ] || fail "ain: not two disks"
[ "$(count wbemcli ain -arc Test_System "$alpha")" = 0 ] || fail "ain: systems associated with the system"
expect "ri" 'Test_SystemDisk.Disk=Test_Disk.Id="sda",Slot=0,System=Test_System.Name="alpha"' wbemcli ri "$alpha"
[ "$(count wbemcli rin -ar System "$alpha")" = 2 ] || fail "rin: not two references"
expect "ci" 'Test_Disk.Id="sdc",Slot=2' wbemcli ci "$sdc" 'Id="sdc",Slot=2,Kind=1,Codes=4,5'
expect "mi" '^$|Test_Disk' wbemcli mi "$sdc" 'Kind=3'
expect "gi after mi" '^-Kind=3$' wbemcli -nl gi "$sdc"
expect "gi after mi" '^-Codes=4,5$' wbemcli -nl gi "$sdc"
expect "sp" '.*' wbemcli sp "$sdc" 'Temperature=40'
expect "gp" '^40$' wbemcli gp "$sdc" Temperature
expect "ci twice" 'CIM_ERR_ALREADY_EXISTS' wbemcli ci "$sdc" 'Id="sdc",Slot=2'
expect "di" '.*' wbemcli di "$u:Test_Disk.Id=\"sdb\",Slot=1"
expect "gi after di" 'CIM_ERR_NOT_FOUND' wbemcli gi "$u:Test_Disk.Id=\"sdb\",Slot=1"
expect "wrong namespace" 'CIM_ERR_INVALID_NAMESPACE' wbemcli gc "http://127.0.0.1:$port/root/other:Test_System"
expect "unknown class" 'CIM_ERR_NOT_FOUND' wbemcli gc "$u:Nope"

# Raw requests: over the body limit, malformed, an unknown operation,
# two requests on one connection.
big=$(head -c 70000 /dev/zero | tr '\0' ' ')
expect "body limit" '^HTTP/1.1 413' post GetClass "$big"
expect "malformed" '^CIMError: request-not-well-formed' post GetClass '<IPARAMVALUE'
expect "unknown operation" 'ERROR CODE="7"' post Frobnicate ''
expect "keep-alive" 'Re-using existing connection' \
  curl -sv --max-time 20 -H "CIMOperation: MethodCall" -o /dev/null -o /dev/null \
  http://127.0.0.1:$port/nope http://127.0.0.1:$port/nope
expect "answers are valid" 'ERROR CODE="6"' post GetClass '<IPARAMVALUE NAME="ClassName"><CLASSNAME NAME="Nope"/></IPARAMVALUE>'
[ -z "$(grep -E 'http=[0-9]+ cim=[0-9]+ [0-9.]+ms$' serve.log | grep -v '^inmem serve: 127\.0\.0\.1:' || true)" ] ||
  fail "access lines without their peer"
# Access lines are written together, within a moment.
for _ in $(seq 30); do
  grep -Eq '^inmem serve: 127\.0\.0\.1:[0-9]+ CreateInstance test_disk.id="sdc",slot=2 http=200 cim=0 ' serve.log && break
  sleep 0.1
done
grep -Eq '^inmem serve: 127\.0\.0\.1:[0-9]+ CreateInstance test_disk.id="sdc",slot=2 http=200 cim=0 ' serve.log ||
  fail "no access line for CreateInstance"

# The instances, without the server's address.
instances() { (wbemcli ei "$u:Test_Element"; wbemcli ei "$u:Test_SystemDisk") 2>&1 | sed 's#^[0-9.]*:[0-9]*/##'; }
before=$(instances)
stop
[ -s snap.mof ] || fail "no snapshot written on SIGTERM"
cp snap.mof first-snapshot.mof

# --- restarted from the snapshot alone, the repository is the same.
start serve --listen 127.0.0.1:0 --snapshot snap.mof
u=http://127.0.0.1:$port/root/cimv2
after=$(instances)
[ "$before" = "$after" ] || fail "the instances differ after the restart:
$before
---
$after"
stop
cmp -s snap.mof first-snapshot.mof || fail "the snapshot of the reloaded repository differs"

# --- a large answer goes out in pieces: chunked to an HTTP/1.1 client (the
# connection stays), to the end of the connection for HTTP/1.0; whole and
# valid either way.
{
  cat "$fixture"
  for i in $(seq 3000); do echo "instance of Test_Disk { Id = \"bulk$i\"; Slot = 7; Kind = 2; };"; done
} > bulk.mof
start -m bulk.mof serve --listen 127.0.0.1:0
enumerate='<IPARAMVALUE NAME="ClassName"><CLASSNAME NAME="Test_Disk"/></IPARAMVALUE>'
post EnumerateInstances "$enumerate" -H "TE: trailers" > trailers.txt
grep -qi '^Trailer: CIMStatusCode, CIMStatusCodeDescription' trailers.txt || fail "no Trailer field for TE: trailers"
post EnumerateInstances "$enumerate" > chunked.txt
grep -qi '^Transfer-Encoding: chunked' chunked.txt || fail "no chunked answer for HTTP/1.1"
! grep -qi '^Connection: close' chunked.txt || fail "a chunked answer closes the connection"
post EnumerateInstances "$enumerate" --http1.0 > closed.txt
! grep -qi '^Transfer-Encoding' closed.txt || fail "an HTTP/1.0 answer is chunked"
for answer in trailers chunked closed; do
  sed '1,/^\r$/d' $answer.txt > $answer.xml
  [ "$(grep -o '<VALUE.NAMEDINSTANCE>' $answer.xml | wc -l)" = 3002 ] || fail "$answer: not every instance"
  if [ -n "$dtd" ]; then
    xmllint --noout --dtdvalid "$dtd" $answer.xml || fail "$answer: not valid by the DTD"
  fi
done
stop

# --- this machine's inventory (a fixture of /proc and /sys), collected
# again every second: the inventory's instances are replaced, a client's
# stay. Idle connections end, and make room for new ones at the limit.
start serve --listen 127.0.0.1:0 --inventory --root "$machine" --refresh 1 --idle-timeout 1 \
  --max-connections 2 --max-header 2048
u=http://127.0.0.1:$port/root/cimv2
expect "inventory" '^-Model="WDC WD10EZEX"$' wbemcli -nl gi "$u:PELXA_DiskDrive.DeviceID=\"sda\""
expect "ci in the inventory" 'usb9' wbemcli ci "$u:PELXA_DiskDrive.DeviceID=\"usb9\"" 'DeviceID="usb9",Model="stick"'
inventory=$(count wbemcli ein "$u:PELXA_ManagedElement")
collected=$(grep -c 'inventory collected' serve.log)
for _ in $(seq 50); do
  [ "$(grep -c 'inventory collected' serve.log)" -gt $((collected + 1)) ] && break
  sleep 0.1
done
[ "$(grep -c 'inventory collected' serve.log)" -gt $((collected + 1)) ] || fail "the inventory was not collected again"
[ "$(count wbemcli ein "$u:PELXA_ManagedElement")" = "$inventory" ] || fail "the refresh lost or doubled instances"
expect "the client's instance stays" '^-Model="stick"$' wbemcli -nl gi "$u:PELXA_DiskDrive.DeviceID=\"usb9\""
expect "header limit" '^HTTP/1.1 431' post GetClass '' -H "X-Padding: $(head -c 3000 /dev/zero | tr '\0' x)"
exec 3<> /dev/tcp/127.0.0.1/$port
sleep 0.1
exec 4<> /dev/tcp/127.0.0.1/$port
sleep 0.1
# Both slots idle: a third client gets in, and the first idle one goes.
expect "a third connection" '^HTTP/1.1 404' curl -s -i --max-time 5 http://127.0.0.1:$port/nope
for _ in $(seq 30); do grep -q 'closed: idle longest of 2 connections are open' serve.log && break; sleep 0.1; done
grep -q 'closed: idle longest of 2 connections are open' serve.log || fail "no line for the closed idle connection"
SECONDS=0
timeout 10 cat <&3 > /dev/null || fail "the longest idle connection was not closed"
timeout 10 cat <&4 > /dev/null || fail "an idle connection was not closed"
[ $SECONDS -le 5 ] || fail "an idle connection stayed open $SECONDS s"
exec 3<&- 4<&-
sleep 1.2
expect "served again" '^-Name="fixture-host"$' wbemcli -nl gi "$u:PELXA_ComputerSystem.Name=\"fixture-host\""
stop

# --- beyond loopback only with users, and with TLS unless --insecure.
expect "users needed" 'needs --users FILE' "$tool" -m "$fixture" serve --listen 0.0.0.0:0
printf 'secret\n' | "$tool" passwd users.txt ops > /dev/null 2>&1 || fail "inmem passwd failed"
expect "TLS needed" 'needs TLS' "$tool" -m "$fixture" serve --listen 0.0.0.0:0 --users users.txt
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 1 -subj /CN=localhost \
  > /dev/null 2>&1 || fail "no test certificate"
start -m "$fixture" serve --https 127.0.0.1:0 --cert cert.pem --key key.pem --users users.txt --read-only
s="https://ops:secret@127.0.0.1:$port/root/cimv2"
expect "https gi" '^-Name="alpha"$' wbemcli -noverify -nl gi "$s:Test_System.Name=\"alpha\""
expect "https read-only" 'CIM_ERR_ACCESS_DENIED' wbemcli -noverify di "$s:Test_System.Name=\"alpha\""
expect "https wrong password" 'Invalid username/password' wbemcli -noverify gi "https://ops:wrong@127.0.0.1:$port/root/cimv2:Test_System.Name=\"alpha\""
expect "plain HTTP to the HTTPS port" '.*' curl -s --max-time 5 http://127.0.0.1:$port/cimom
expect "https still serves" '^-Name="alpha"$' wbemcli -noverify -nl gi "$s:Test_System.Name=\"alpha\""
stop
echo "serve test: passed"
