# Sourced by the scenarios that plant what an interrupted write leaves.
# tmpname NAME RANDOM: the name of the temporary the file layer makes
# beside NAME with the random part RANDOM (six letters or digits): NAME,
# ".tmp~", RANDOM and a check of four letters or digits, worked out here
# from the form the layer documents: the 32-bit FNV-1a hash of every byte
# before it, as base-62 digits ('A'..'Z', 'a'..'z', '0'..'9'), lowest first.
tmpname() {
  python3 - "$1" "$2" <<'PY'
import sys
digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
before = sys.argv[1] + ".tmp~" + sys.argv[2]
h = 2166136261
for b in before.encode():
    h = ((h ^ b) * 16777619) & 0xFFFFFFFF
check = ""
for _ in range(4):
    check += digits[h % 62]
    h //= 62
print(before + check)
PY
}
