#!/bin/sh
# Standard input and output are held to every input and output of a run as
# a shell redirects them: a file read on standard input is never written,
# and standard output is never a file the run reads. Run on korlix-table,
# or on its exe under a launcher (wine): the exe must tell a file by the
# handle a Unix shell's redirection hands in. KORLIX, when set, names the
# korlix program to hold to the same.
#   check_standard_streams.sh EXAMPLE PROGRAM [LAUNCHER...]
set -u
example=$1
shift
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
passed=0
failed=0

# refused WHAT FILE REDIRECT ARGUMENTS...: exit 1 (or $want), FILE unchanged.
refused() {
    what=$1 file=$2 redirect=$3
    shift 3
    cp "$example" run.trn
    printf 'series,time\nPOTE:7,1.0\n' > obs.csv
    printf 'POTE:7\n' > ser.txt
    before=$(cksum < "$file")
    : > errors.txt
    case $redirect in
        in) "$@" < "$file" > out.txt 2> errors.txt ;;
        out) "$@" >> "$file" 2> errors.txt ;;
        error) "$@" > out.txt 2>> "$file" ;;
    esac
    status=$?
    if [ "$status" -eq "${want:-1}" ] && [ "$(cksum < "$file")" = "$before" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what (exit $status): $(cat errors.txt)"
    fi
}

refused "the transient file on standard input, -o it" run.trn in "$@" - POTE:7 -o run.trn
refused "the transient file on standard input, appended to" run.trn out "$@" run.trn POTE:7
refused "the observations on standard input, -o them" obs.csv in "$@" run.trn --observations - -o obs.csv
refused "the observations on standard input, --fit them" obs.csv in "$@" run.trn --observations - -o t.csv --fit obs.csv
refused "the observation file appended to" obs.csv out "$@" run.trn --observations obs.csv
refused "a series file on standard input, -o it" ser.txt in "$@" run.trn --series-file - -o ser.txt
refused "a series file appended to" ser.txt out "$@" run.trn --series-file ser.txt
refused "standard error the transient file, a series without records" run.trn error "$@" run.trn POTE:99 --strict
want=2 refused "standard error the transient file, a bad option" run.trn error "$@" run.trn POTE:7 --bogus

# Standard output a terminal, and --fit /dev/stdout the same terminal: one
# output, as --fit - is (native only: `script` gives the terminal).
if [ "$1" != wine ] && command -v script > /dev/null 2>&1 && [ -e /dev/stdout ]; then
    printf 'series,time\nPOTE:7,1.0\n' > obs.csv
    shown=$(script -qec "$* run.trn --observations obs.csv --fit /dev/stdout" /dev/null < /dev/null)
    case $shown in
        *"-o and --fit name one file"*) passed=$((passed + 1)) ;;
        *) failed=$((failed + 1)); echo "FAILED: --fit /dev/stdout on a terminal: $shown" ;;
    esac
fi

# korlix itself (KORLIX names it): a refused run with standard output the
# transient file writes nothing into it, not even the usage text.
if [ -n "${KORLIX:-}" ]; then
    refused "korlix: the target is standard output, the source appended to" run.trn out \
        "$KORLIX" run.trn POTE 7 /dev/stdout
    refused "korlix: a target it cannot open, the source appended to" run.trn out \
        "$KORLIX" run.trn POTE 7 no/such/folder/x.csv
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
