#!/usr/bin/env bash
# Times Zip::ExtractArchive against `unzip -o -q` on the same ~200 MB DEFLATE
# archive (many small files in folders plus a few large ones), each into a
# fresh folder, over several rounds, and prints the best and median times of
# both and their ratio. The archive is built once with python3's zipfile in
# a temporary folder that is removed at the end. Run by hand:
#   bash bench/zip_extract.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}

bash scripts/setup.sh --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTOVRIK_TESTS=OFF >/dev/null
cmake --build build-bench --target zip_extract_bench >/dev/null
bench=build-bench/bench/zip_extract_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
archive=$work/bench.zip

python3 - "$archive" <<'PY'
import os, random, sys, zipfile
rng = random.Random(20240611)
letters = "abcdefghijklmnopqrstuvwxyz"
words = ["".join(rng.choice(letters) for _ in range(rng.randint(2, 10)))
         for _ in range(5000)]
text = " ".join(rng.choice(words) for _ in range(800_000)).encode()

def text_slice(size):
    at = rng.randrange(0, len(text) - size)
    return text[at:at + size]

def mixed(size):  # half text, half random bytes, in 64 KiB pieces
    parts = []
    while size > 0:
        n = min(size, 65536)
        parts.append(text_slice(n) if rng.random() < 0.5 else rng.randbytes(n))
        size -= n
    return b"".join(parts)

with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
    def add(name, data, mode=0o644):
        info = zipfile.ZipInfo(name, date_time=(2024, 6, 11, 12, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = (0o100000 | mode) << 16
        z.writestr(info, data)
    for d in range(200):
        for f in range(100):
            add(f"pkg/d{d:03}/f{f:03}.txt", text_slice(rng.randint(200, 16000)))
    for i in range(2):
        add(f"pkg/large/text{i}.bin",
            b"".join(text_slice(1 << 20) for _ in range(40)))
        add(f"pkg/large/mixed{i}.bin", mixed(40 << 20), 0o755)
PY
echo "archive: $(du -m "$archive" | cut -f1) MB, $(unzip -Z1 "$archive" | wc -l) entries"

ours=()
theirs=()
for ((i = 0; i < rounds; i++)); do
  rm -rf "$work/out"
  ours+=("$("$bench" "$archive" "$work/out/ours" 2>/dev/null)")
  start=$EPOCHREALTIME
  unzip -o -q "$archive" -d "$work/out/unzip"
  end=$EPOCHREALTIME
  theirs+=("$(python3 -c "print(f'{$end - $start:.3f}')")")
  if ((i == 0)); then
    diff -r "$work/out/ours" "$work/out/unzip" >/dev/null ||
      { echo "the two extractions differ" >&2; exit 1; }
  fi
done

python3 - "${ours[*]}" "${theirs[*]}" <<'PY'
import statistics, sys
ours = [float(x) for x in sys.argv[1].split()]
theirs = [float(x) for x in sys.argv[2].split()]
print(f"rounds: {len(ours)}")
print(f"tovrik : best {min(ours):.3f} s, median {statistics.median(ours):.3f} s")
print(f"unzip  : best {min(theirs):.3f} s, median {statistics.median(theirs):.3f} s")
print(f"ratio (tovrik / unzip): best {min(ours) / min(theirs):.2f}, "
      f"median {statistics.median(ours) / statistics.median(theirs):.2f}")
PY
