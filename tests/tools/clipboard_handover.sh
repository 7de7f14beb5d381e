#!/usr/bin/env bash
# The clipboard on a real X display (Xvfb) when the program ends, with and without a clipboard
# manager, and while it runs: a copy kept (0 seconds) outlives the program where a manager takes
# it; a copy to be cleared is gone after its time and at the end, the selection with it; another
# program's copy made since is never touched.
#   clipboard_handover.sh PATH-OF-keyhaven_clipboard_end
set -uo pipefail
helper="$1"
here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${CLIPBOARD_TEST_DISPLAY:-}" ]; then
    export CLIPBOARD_TEST_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 640x480x24" bash "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
text="Tr0ub4dor&3 copied $(date +%s%N)"
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
read_clipboard() { timeout 5 xclip -o -selection "${1:-clipboard}" 2>/dev/null; }
fail() { echo "$1"; exit 1; }

# Kept (0 seconds), without a manager: nothing can keep it, the clipboard is empty after the end.
"$helper" "$text" 0 200 || fail "the program did not end normally"
[ -z "$(read_clipboard)" ] || fail "clipboard kept without a manager: $(read_clipboard)"

/usr/bin/python3 "$here/clipboard_manager.py" >"$work/manager" &
pids+=($!)
for _ in $(seq 50); do grep -q ready "$work/manager" && break; sleep 0.1; done
grep -q ready "$work/manager" || fail "the clipboard manager did not start"

# Kept, with a manager: handed over as the program ends.
"$helper" "$text" 0 200 || fail "the program did not end normally"
after=$(read_clipboard)
[ "$after" = "$text" ] || fail "a kept copy: after the end the clipboard holds \"$after\", not \"$text\""
echo "a kept copy stayed on the clipboard after the program ended"

# To be cleared: gone at the end, the manager running: nothing is handed over.
"$helper" "$text" 30 500 &
helper_pid=$!
pids+=($helper_pid)
for _ in $(seq 30); do [ "$(read_clipboard)" = "$text" ] && break; sleep 0.1; done
[ "$(read_clipboard)" = "$text" ] || fail "the copy was not on the clipboard while the program ran"
wait $helper_pid || fail "the program did not end normally"
after=$(read_clipboard)
[ -z "$after" ] || fail "cleared at the end: the clipboard still holds \"$after\""
echo "a copy to be cleared was not handed over at the end"

# After its time, while the program runs: the clipboard cleared, the selection released.
"$helper" "$text" 1 3000 &
helper_pid=$!
pids+=($helper_pid)
for _ in $(seq 30); do [ "$(read_clipboard)" = "$text" ] && break; sleep 0.1; done
[ "$(read_clipboard)" = "$text" ] || fail "the copy was not on the clipboard while the program ran"
[ "$(read_clipboard primary)" = "$text" ] || fail "the selection was not held while the program ran"
sleep 1.6
kill -0 $helper_pid 2>/dev/null || fail "the program ended too early for the test"
after=$(read_clipboard)
[ -z "$after" ] || fail "after its time the clipboard still holds \"$after\""
[ -z "$(read_clipboard primary)" ] || fail "after its time the selection still holds \"$(read_clipboard primary)\""
wait $helper_pid || fail "the program did not end normally"
echo "a copy was cleared after its time, the selection with it"

# Another program copies after Keyhaven: its copy stays, at the end too.
"$helper" "$text" 30 1500 &
helper_pid=$!
pids+=($helper_pid)
for _ in $(seq 30); do [ "$(read_clipboard)" = "$text" ] && break; sleep 0.1; done
printf 'their own text' | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
pids+=($!)
wait $helper_pid || fail "the program did not end normally"
after=$(read_clipboard)
[ "$after" = "their own text" ] || fail "another program's copy was touched: the clipboard holds \"$after\""
echo "another program's copy was left as it was"
