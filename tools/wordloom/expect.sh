# Shared by the command's shell tests: expect WHAT ACTUAL EXPECTED prints
# "ok: WHAT" or the difference, and clears `failed` on none.
failed=0
expect() {
    if [ "$2" != "$3" ]; then
        printf 'FAIL: %s\n  got:      %s\n  expected: %s\n' "$1" "$2" "$3"; failed=1
    else
        printf 'ok: %s\n' "$1"
    fi
}
