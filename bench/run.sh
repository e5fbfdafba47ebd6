#!/usr/bin/env bash
# Measures how fast Zwingel compresses and decompresses against gzip, pigz, libdeflate, igzip,
# a bare zlib inflate loop and cat, on a fixed corpus, and writes docs/bench.md and
# docs/bench.png. See bench/README.md for what it measures and the knobs.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: bench/run.sh [--quick] [--windows | --no-windows | --choices] [--runs N] [--warmup N]
                    [--out DIR]
  --quick     small corpus, 2 runs; results go to the cache folder, docs/ is left alone
  --windows   only the table of the Windows build under Wine, put into the bench.md there is
  --no-windows  everything but that table (which needs mingw-w64 and Wine)
  --choices   only the choices' part (presets, quiet mode): its sections of bench.md are rewritten
  --cores     only the table on 1, 2, 4, 8 and all cores (bench/cores.py): its section of bench.md
              is rewritten (about 6 minutes on 15 cores)
  --runs N    timed runs per command (default 5, quick 2)
  --warmup N  untimed runs before them (default 1)
  --out DIR   where bench.md and bench.png go (default docs/, quick: the cache's results-quick/)
Environment: ZWINGEL_BENCH_CACHE (corpus and results, default ~/.cache/zwingel-bench),
ZWINGEL_BENCH_BUILD (build folder, default build-bench/ in the repository),
ZWINGEL_BENCH_ONE_THREAD_ARGS (words that make `zwbench pack` use one thread, default
"--threads 1"), ZWINGEL_BENCH_ONE_THREAD_ENV (VAR=value words put before that command instead),
ZWINGEL_WIN_BUILD_DIR (the Windows build, default build-win/ in the repository),
ZWINGEL_BENCH_BEFORE (--cores: an earlier zwbench timed beside, ZWINGEL_BENCH_BEFORE_NAME its name).
EOF
}

root="$(cd "$(dirname "$0")/.." && pwd)"
quick=0
windows=1
linux=1
choices_only=0
cores_only=0
runs=""
warmup=1
out_dir=""
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) quick=1 ;;
        --windows) windows=1; linux=0 ;;
        --no-windows) windows=0; linux=1 ;;
        --choices) choices_only=1; windows=0 ;;
        --cores) cores_only=1; windows=0 ;;
        --runs) runs="${2:?--runs needs a number}"; shift ;;
        --warmup) warmup="${2:?--warmup needs a number}"; shift ;;
        --out) out_dir="${2:?--out needs a folder}"; shift ;;
        -h | --help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
    shift
done

if [ -n "$runs" ] && ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
    echo "run.sh: --runs wants a whole number of at least 1" >&2; exit 2
fi
if ! [[ "$warmup" =~ ^[0-9]+$ ]]; then
    echo "run.sh: --warmup wants a whole number" >&2; exit 2
fi

cache="${ZWINGEL_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zwingel-bench}"
build="${ZWINGEL_BENCH_BUILD:-$root/build-bench}"
one_thread_args="${ZWINGEL_BENCH_ONE_THREAD_ARGS---threads 1}"
one_thread_env="${ZWINGEL_BENCH_ONE_THREAD_ENV:-}"

readonly MIB=$((1024 * 1024))
if [ "$quick" -eq 1 ]; then
    mode=quick
    runs="${runs:-2}"
    corpus_dir="$cache/corpus-quick"
    text_size=$((16 * MIB)); bin_size=$((16 * MIB))
    random_size=$((8 * MIB)); zeros_size=$((32 * MIB))
    out_dir="${out_dir:-$cache/results-quick}"
else
    mode=full
    runs="${runs:-5}"
    corpus_dir="$cache/corpus"
    text_size=$((150 * MIB)); bin_size=$((150 * MIB))
    random_size=$((64 * MIB)); zeros_size=$((256 * MIB))
    out_dir="${out_dir:-$root/docs}"
fi
results="$cache/results-$mode"
[ "$linux" -eq 1 ] || results="$cache/results-$mode-windows"
readonly RANDOM_SEED=20261215
readonly LARGEST_LIBRARY=32M  # keeps one huge library from being most of the binary corpus

say() { printf '== %s\n' "$*" >&2; }
# Things the report should say were left out, collected before the results folder exists.
notes=()
note() { say "$*"; notes+=("$*"); }

# ---------------------------------------------------------------- tools and build

# The peers measured against, the timer and the chart plotter, besides what the build needs.
bash "$root/scripts/install-deps.sh" gzip pigz libdeflate-tools isal tabix hyperfine time gnuplot-nox python3 tar util-linux

say "building in $build (Release)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZWINGEL_BUILD_UI=OFF -DZWINGEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target zlib_inflate_loop >&2
zlib_loop="$build/bench/baseline/zlib_inflate_loop"
zwbench="$build/bench/zwbench"
if ! cmake --build "$build" --target zwbench >"$build/zwbench-build.log" 2>&1; then
    note "zwbench did not build (see $build/zwbench-build.log): no Zwingel rows"
    zwbench=""
fi

# zwbench.exe, cross-built as scripts/build-windows.sh builds it (which installs mingw-w64 and Wine).
win_build="${ZWINGEL_WIN_BUILD_DIR:-$root/build-win}"
zwbench_exe=""
if [ "$windows" -eq 1 ] && [ -n "$zwbench" ]; then
    say "building the Windows build in $win_build"
    if ZWINGEL_WIN_BUILD_DIR="$win_build" bash "$root/scripts/build-windows.sh" >"$build/windows-build.log" 2>&1; then
        zwbench_exe="$win_build/bin/zwbench.exe"
    else
        note "the Windows build failed (see $build/windows-build.log): no Windows table"
    fi
fi

# ---------------------------------------------------------------- corpus

# Writes the first SIZE bytes of a tar of LIST (paths relative to /, in the order given) to OUT,
# repeating the tar when it is shorter. Fixed times, owners and order make it the same on every
# run on this machine; another machine with other packages gets other bytes of the same kind.
make_tar() {
    local out="$1" size="$2" list="$3"
    (
        set +o pipefail  # head ends tar early on purpose
        tar --create --file=- --directory=/ --no-recursion --verbatim-files-from \
            --files-from="$list" --mtime=@0 --owner=0 --group=0 --numeric-owner \
            --format=gnu 2>/dev/null | head -c "$size" >"$out.part"
    )
    local have
    have=$(stat -c %s "$out.part")
    [ "$have" -gt 0 ] || { say "no files for $out"; exit 1; }
    if [ "$have" -lt "$size" ]; then
        cp "$out.part" "$out.base"
        while [ "$have" -lt "$size" ]; do
            head -c $((size - have)) "$out.base" >>"$out.part"
            have=$(stat -c %s "$out.part")
        done
        rm -f "$out.base"
    fi
    mv "$out.part" "$out"
}

# Prints the sorted relative paths of files found by `find ARGS...` until their sizes add up to
# SIZE (the tar is cut there anyway). awk reads to the end so no stage of the pipe is cut off.
pick_files() {
    local size="$1"; shift
    find "$@" -type f -printf '%s\t%p\n' 2>/dev/null | LC_ALL=C sort -t $'\t' -k2,2 |
        awk -F'\t' -v size="$size" 'sum < size { sub(/^\//, "", $2); print $2; sum += $1 }'
}

make_random() {
    python3 - "$1.part" "$2" "$RANDOM_SEED" <<'PY'
import random, sys
path, size, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)
chunk = 1 << 20
with open(path, "wb") as f:
    while size > 0:
        n = min(chunk, size)
        f.write(rng.randbytes(n))
        size -= n
PY
    mv "$1.part" "$1"
}

# Makes (or reuses) one corpus file and its gzip -6 copy; appends its line to corpus.tsv.
corpus_file() {
    local name="$1" size="$2" what="$3"
    local path="$corpus_dir/$name"
    if [ ! -f "$path" ] || [ "$(stat -c %s "$path")" -ne "$size" ]; then
        say "making $path"
        rm -f "$path" "$path.gz"
        case "$name" in
            text.tar)
                pick_files "$size" /usr/include /usr/share/doc ! -name '*.gz' >"$corpus_dir/text.list"
                make_tar "$path" "$size" "$corpus_dir/text.list" ;;
            bin.tar)
                pick_files "$size" /usr/lib -name '*.so*' -size -"$LARGEST_LIBRARY" >"$corpus_dir/bin.list"
                make_tar "$path" "$size" "$corpus_dir/bin.list" ;;
            random.bin) make_random "$path" "$size" ;;
            zeros.bin) head -c "$size" /dev/zero >"$path.part" && mv "$path.part" "$path" ;;
        esac
    fi
    if [ ! -f "$path.gz" ]; then
        gzip -6 -k -c "$path" >"$path.gz.part" && mv "$path.gz.part" "$path.gz"
    fi
    sync -- "$path" "$path.gz"  # a fresh file's writeback would otherwise land inside the timings
    printf '%s\t%s\t%s\t%s\n' "$name" "$size" "$(sha256sum "$path" | cut -d' ' -f1)" "$what" \
        >>"$results/corpus.tsv"
}

rm -rf "$results"
mkdir -p "$corpus_dir" "$results" "$out_dir"
: >"$results/corpus.tsv"
corpus_file text.tar "$text_size" "tar of /usr/include and /usr/share/doc (no .gz), sorted"
corpus_file bin.tar "$bin_size" "tar of shared libraries under /usr/lib (< $LARGEST_LIBRARY), sorted"
corpus_file random.bin "$random_size" "Python random.Random($RANDOM_SEED).randbytes"
corpus_file zeros.bin "$zeros_size" "zero bytes"

# ---------------------------------------------------------------- measuring

# Outputs go to memory (tmpfs) where there is some: on a disk, writeback made the same pair of
# decompressors swing from 0.9x to 2.6x of each other between runs.
scratch_root="${TMPDIR:-}"
if [ -z "$scratch_root" ]; then
    scratch_root=/tmp
    [ -d /dev/shm ] && [ -w /dev/shm ] && scratch_root=/dev/shm
fi
scratch="$(mktemp -d "$scratch_root/zwingel-bench.XXXXXX")"
wineserver=""
finish() {
    if [ -n "$wineserver" ]; then
        "$wineserver" -k 2>/dev/null || true
        "$wineserver" -w 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap finish EXIT
q() { printf '%q' "$1"; }

if [ "$cores_only" -eq 1 ]; then
    [ -n "$zwbench" ] || { say "no zwbench: no table on every core"; exit 1; }
    python3 "$root/bench/cores.py" "$zwbench" "$corpus_dir" "$scratch/cores" "$out_dir/bench.md" \
        --runs "${runs:-3}" ${ZWINGEL_BENCH_BEFORE:+--before "$ZWINGEL_BENCH_BEFORE"} \
        ${ZWINGEL_BENCH_BEFORE_NAME:+--before-name "$ZWINGEL_BENCH_BEFORE_NAME"} | tee "$results/cores.md"
    say "wrote the table on every core into $out_dir/bench.md"
    exit 0
fi

# Does zwbench take the one-thread words? Tried on a small file; a refusal only drops that row.
one_thread_ok=0
if [ -n "$zwbench" ]; then
    head -c 100000 "$corpus_dir/text.tar" >"$scratch/probe"
    # shellcheck disable=SC2086  # the words are meant to split
    if env $one_thread_env "$zwbench" pack $one_thread_args "$scratch/probe" >/dev/null 2>&1 &&
        gzip -dc "$scratch/probe.gz" 2>/dev/null | cmp -s - "$scratch/probe"; then
        one_thread_ok=1
    else
        note "zwbench did not take '${one_thread_env:+$one_thread_env }zwbench pack $one_thread_args FILE': no one-thread row"
    fi
    rm -f "$scratch/probe" "$scratch/probe.gz"
fi

# The commands of one operation on one corpus file: parallel arrays of tool key, command text
# and the file the command writes.
keys=(); cmds=(); outs=()
add() { keys+=("$1"); cmds+=("$2"); outs+=("$3"); }

# Sets up the commands that compress $1 (a copy in the scratch folder).
pack_commands() {
    local src="$1" out="$scratch/pack/out.gz"
    keys=(); cmds=(); outs=()
    if [ -n "$zwbench" ]; then
        add zwingel "$(q "$zwbench") pack $(q "$src")" "$src.gz"
    fi
    if [ -n "$zwbench" ] && [ "$one_thread_ok" -eq 1 ]; then
        add zwingel-1t "${one_thread_env:+$one_thread_env }$(q "$zwbench") pack ${one_thread_args:+$one_thread_args }$(q "$src")" "$src.gz"
    fi
    add gzip "gzip -6 -k -c $(q "$src") > $(q "$out")" "$out"
    add pigz "pigz -6 -k -c $(q "$src") > $(q "$out")" "$out"
    add libdeflate "libdeflate-gzip -6 -k -c $(q "$src") > $(q "$out")" "$out"
    add igzip "igzip -3 -c $(q "$src") > $(q "$out")" "$out"
    add cat "cat $(q "$src") > $(q "$out")" "$out"
}

# Sets up the commands that decompress $1 (the gzip -6 copy in the scratch folder, whose stored
# name is $2); $3 is the uncompressed file, read by cat.
unpack_commands() {
    local gz="$1" stored="$2" plain="$3" out="$scratch/unpack/out"
    keys=(); cmds=(); outs=()
    zwingel_unpack_commands "$gz" "$stored"
    add gzip "gzip -dc $(q "$gz") > $(q "$out")" "$out"
    add pigz "pigz -dc $(q "$gz") > $(q "$out")" "$out"
    add libdeflate "libdeflate-gunzip -c $(q "$gz") > $(q "$out")" "$out"
    add igzip "igzip -dc $(q "$gz") > $(q "$out")" "$out"
    add zlib-loop "$(q "$zlib_loop") $(q "$gz") $(q "$out")" "$out"
    add cat "cat $(q "$plain") > $(q "$out")" "$out"
}

# Zwingel's decompress command on all cores, and held to one core (its reader then decodes ahead
# on threads that share that core); and its check, which reads the same way and writes nothing
# (no output file: only its exit status is checked).
zwingel_unpack_commands() {
    local gz="$1" stored="$2"
    if [ -n "$zwbench" ]; then
        add zwingel "$(q "$zwbench") --keep-tar unpack $(q "$gz")" "$stored"
        add zwingel-1c "taskset -c 0 $(q "$zwbench") --keep-tar unpack $(q "$gz")" "$stored"
        add zwingel-test "$(q "$zwbench") --keep-tar test $(q "$gz")" ""
    fi
}

# Decompressing a file Zwingel made itself ($1, stored name $2), next to the fastest peers.
unpack_zw_commands() {
    local gz="$1" stored="$2" plain="$3" out="$scratch/unpack/out"
    keys=(); cmds=(); outs=()
    zwingel_unpack_commands "$gz" "$stored"
    add pigz "pigz -dc $(q "$gz") > $(q "$out")" "$out"
    add igzip "igzip -dc $(q "$gz") > $(q "$out")" "$out"
    add cat "cat $(q "$plain") > $(q "$out")" "$out"
}

# Decompressing a bgzip file ($1; bgzip stores no name, so the output is $2), with bgzip itself
# on two threads.
unpack_bgzf_commands() {
    local gz="$1" stored="$2" plain="$3" out="$scratch/unpack/out"
    keys=(); cmds=(); outs=()
    zwingel_unpack_commands "$gz" "$stored"
    add bgzip "bgzip -dc -@2 $(q "$gz") > $(q "$out")" "$out"
    add pigz "pigz -dc $(q "$gz") > $(q "$out")" "$out"
    add igzip "igzip -dc $(q "$gz") > $(q "$out")" "$out"
    add cat "cat $(q "$plain") > $(q "$out")" "$out"
}

is_pack() { [ "$1" = pack ] || [[ "$1" == win-pack* ]]; }

# Runs every command once under /usr/bin/time for its peak memory, checks what it wrote, records a
# line in meta.tsv, then times the ones that worked.
measure() {
    local op="$1" name="$2" plain="$3" input_bytes
    input_bytes=$(stat -c %s "$plain")
    local clean="rm -f" o shown
    for o in "${outs[@]}"; do [ -z "$o" ] || clean+=" $(q "$o")"; done
    local hf_args=() i status rss out_bytes
    for i in "${!keys[@]}"; do
        eval "$clean"
        status=ok
        if ! /usr/bin/time -f %M -o "$scratch/rss" sh -c "${cmds[$i]}" 2>"$scratch/err"; then
            status="failed: $(tail -c 200 "$scratch/err" | tr '\t\n' '  ')"
        elif [ -z "${outs[$i]}" ]; then
            :  # a check writes nothing: its exit status is its result
        elif is_pack "$op" && [ "${keys[$i]}" != cat ] &&
            ! gzip -dc "${outs[$i]}" 2>/dev/null | cmp -s - "$plain"; then
            status="wrong output: it does not decompress to the input"
        elif { ! is_pack "$op" || [ "${keys[$i]}" = cat ]; } && ! cmp -s "${outs[$i]}" "$plain"; then
            status="wrong output: it differs from the original"
        fi
        rss=$(tail -n 1 "$scratch/rss" 2>/dev/null || echo 0)
        out_bytes=0
        [ -z "${outs[$i]}" ] || out_bytes=$(stat -c %s "${outs[$i]}" 2>/dev/null || echo 0)
        shown="${cmds[$i]//"$(q "$scratch")"/\$TMP}"
        shown="${shown//"$(q "$build")"/\$BUILD}"
        shown="${shown//"$(q "$win_build")"/\$WINBUILD}"
        shown="${shown//"$(q "$corpus_dir")"/\$CORPUS}"
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$op" "$name" "${keys[$i]}" "$shown" \
            "$input_bytes" "$out_bytes" "${rss:-0}" "$status" >>"$results/meta.tsv"
        if [ "$status" = ok ]; then
            hf_args+=(-n "${keys[$i]}" "${cmds[$i]}")
        else
            say "$op $name ${keys[$i]}: $status"
        fi
    done
    eval "$clean"
    [ ${#hf_args[@]} -gt 0 ] || return 0
    say "$op $name: $input_bytes bytes, $((${#hf_args[@]} / 3)) commands, $runs rounds"
    # hyperfine runs each command's runs back to back; one call per round with one run of every
    # command interleaves them, so a load that comes and goes (a build beside us) hits all alike.
    local round warm
    for ((round = 1; round <= runs; round++)); do
        warm=0
        if [ "$round" -eq 1 ]; then warm="$warmup"; fi
        if ! hyperfine --style none --warmup "$warm" --runs 1 --prepare "$clean" \
            --export-json "$results/hf-$op-$name-$round.json" "${hf_args[@]}" >&2; then
            note "hyperfine failed for $op $name in round $round: that round is left out"
            rm -f "$results/hf-$op-$name-$round.json"
        fi
    done
    eval "$clean"
}

# The choices' sections (bench/choices.sh) go between two markers in bench.md, replacing what was
# there, or at its end the first time.
readonly CHOICES_BEGIN='<!-- choices: begin -->'
readonly CHOICES_END='<!-- choices: end -->'
choices_report() {
    [ -n "$zwbench" ] || { say "no zwbench: no choices' sections"; return 0; }
    local section="$results/choices.md" md="$out_dir/bench.md"
    bash "$root/bench/choices.sh" "$zwbench" "$corpus_dir" "$scratch" "$runs" >"$section"
    touch "$md"
    python3 - "$md" "$section" "$CHOICES_BEGIN" "$CHOICES_END" <<'PY'
import sys
md_path, section_path, begin, end = sys.argv[1:5]
md = open(md_path, encoding="utf-8").read()
block = begin + "\n" + open(section_path, encoding="utf-8").read().rstrip("\n") + "\n" + end + "\n"
if begin in md and end in md:
    head, rest = md.split(begin, 1)
    md = head + block + rest.split(end, 1)[1].lstrip("\n")
else:
    md = md.rstrip("\n") + "\n\n" + block
open(md_path, "w", encoding="utf-8").write(md)
PY
    say "wrote the choices' sections into $md"
}
if [ "$choices_only" -eq 1 ]; then
    choices_report
    exit 0
fi

: >"$results/meta.tsv"
mapfile -t names < <(cut -f 1 "$results/corpus.tsv")
for name in "${names[@]}"; do
    [ "$linux" -eq 1 ] || break
    plain="$corpus_dir/$name"
    rm -rf "$scratch/pack" "$scratch/unpack"
    mkdir -p "$scratch/pack" "$scratch/unpack"
    cp "$plain" "$scratch/pack/$name"
    sync -- "$scratch/pack/$name"
    pack_commands "$scratch/pack/$name"
    measure pack "$name" "$plain"
    rm -f "$scratch/pack/$name"
    cp "$plain.gz" "$scratch/unpack/$name.gz"
    sync -- "$scratch/unpack/$name.gz"
    unpack_commands "$scratch/unpack/$name.gz" "$scratch/unpack/$name" "$plain"
    measure unpack "$name" "$plain"
    rm -f "$scratch/unpack/$name.gz"
    # The same file as Zwingel compresses it (made afresh: it depends on the build).
    if [ -n "$zwbench" ]; then
        cp "$plain" "$scratch/pack/$name"
        "$zwbench" pack "$scratch/pack/$name" >/dev/null
        mv "$scratch/pack/$name.gz" "$scratch/unpack/$name.gz"
        rm -f "$scratch/pack/$name"
        sync -- "$scratch/unpack/$name.gz"
        unpack_zw_commands "$scratch/unpack/$name.gz" "$scratch/unpack/$name" "$plain"
        measure unpack-zw "$name" "$plain"
        rm -f "$scratch/unpack/$name.gz"
    fi
    # A block-compressed file, on the text only: bgzip cuts any file into the same 64 KiB members.
    if [ "$name" = text.tar ]; then
        bgzip -c -@2 "$plain" >"$scratch/unpack/$name.gz"
        sync -- "$scratch/unpack/$name.gz"
        unpack_bgzf_commands "$scratch/unpack/$name.gz" "$scratch/unpack/$name" "$plain"
        measure unpack-bgzf "$name" "$plain"
    fi
    rm -rf "$scratch/pack" "$scratch/unpack"
done

# ---------------------------------------------------------------- Windows build under Wine

# zwbench.exe under Wine against the Linux zwbench, in turns, with the same files. Wine starts a
# process in a few tenths of a second where Linux takes a millisecond; that start-up is timed in
# the same rounds (zwbench.exe checking an empty gzip file) and taken off by report.py, so that
# the rows compare the engines and the file layer rather than Wine's loader.
windows_commands() {
    local op="$1" name="$2" lin="$scratch/wl" win="$scratch/ww"
    keys=(); cmds=(); outs=()
    case "$op" in
        win-pack)
            add linux "$(q "$zwbench") pack $(q "$lin/$name")" "$lin/$name.gz"
            add windows "$(q "$wine") $(q "$zwbench_exe") pack $(q "$win/$name")" "$win/$name.gz" ;;
        win-pack1)
            add linux "$(q "$zwbench") pack --threads 1 $(q "$lin/$name")" "$lin/$name.gz"
            add windows "$(q "$wine") $(q "$zwbench_exe") pack --threads 1 $(q "$win/$name")" "$win/$name.gz" ;;
        *)
            add linux "$(q "$zwbench") --keep-tar unpack $(q "$lin/$name.gz")" "$lin/$name"
            add windows "$(q "$wine") $(q "$zwbench_exe") --keep-tar unpack $(q "$win/$name.gz")" "$win/$name" ;;
    esac
    add wine-start "$(q "$wine") $(q "$zwbench_exe") test $(q "$scratch/empty.gz")" ""
}

if [ -n "$zwbench_exe" ]; then
    # A Wine prefix of the benchmark's own, and one Wine server kept for all runs, as the Windows
    # tests do: otherwise every run would start and stop a server.
    export WINEPREFIX="$scratch/wine" WINEDEBUG=-all
    export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
    unset DISPLAY WAYLAND_DISPLAY
    wineserver="$(command -v wineserver64 || true)"
    [ -x /usr/lib/wine/wineserver64 ] && wineserver=/usr/lib/wine/wineserver64
    [ -n "$wineserver" ] || wineserver="$(command -v wineserver)"
    wine=/usr/lib/wine/wine64
    [ -x "$wine" ] || wine="$(command -v wine64 || command -v wine)"
    mkdir -p "$WINEPREFIX"
    "$wineserver" -p
    "$wine" wineboot --init >/dev/null 2>&1
    gzip -c </dev/null >"$scratch/empty.gz"
    for name in "${names[@]}"; do
        plain="$corpus_dir/$name"
        for op in win-pack win-pack1 win-unpack win-unpack-zw; do
            rm -rf "$scratch/wl" "$scratch/ww"
            mkdir -p "$scratch/wl" "$scratch/ww"
            case "$op" in
                win-pack*) cp "$plain" "$scratch/wl/$name" ;;
                win-unpack) cp "$plain.gz" "$scratch/wl/$name.gz" ;;
                win-unpack-zw)
                    cp "$plain" "$scratch/wl/$name"
                    "$zwbench" pack "$scratch/wl/$name" >/dev/null
                    rm "$scratch/wl/$name" ;;
            esac
            cp -p "$scratch/wl/"* "$scratch/ww/"
            sync -- "$scratch/wl" "$scratch/ww"
            windows_commands "$op" "$name"
            measure "$op" "$name" "$plain"
        done
        # Both systems write the same file (tests/windows/same_bytes.sh checks it on every thread
        # count); said here too, for the corpus.
        cp "$plain" "$scratch/wl/$name"
        cp "$plain" "$scratch/ww/$name"
        "$zwbench" pack "$scratch/wl/$name" >/dev/null &&
            "$wine" "$zwbench_exe" pack "$scratch/ww/$name" >/dev/null &&
            cmp -s "$scratch/wl/$name.gz" "$scratch/ww/$name.gz" ||
            note "$name: zwbench.exe and zwbench wrote different files"
        rm -rf "$scratch/wl" "$scratch/ww"
    done
    versions_wine="; $("$wine" --version 2>/dev/null)"
    wine_version="$("$wine" --version 2>/dev/null)"
    windows_libs="$(cd "$win_build/third_party/prefix" && ls -A | sed -n 's/^\.//p' | paste -sd ' ')"
fi

# ---------------------------------------------------------------- report

revision="$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)"
[ -n "$(git -C "$root" status --porcelain 2>/dev/null)" ] && revision+=" with local changes"
versions="$(gzip --version | head -n 1); $(pigz --version 2>&1 | head -n 1); \
libdeflate-gzip $(dpkg-query -W -f='${Version}' libdeflate-tools); \
igzip $(dpkg-query -W -f='${Version}' isal); bgzip $(dpkg-query -W -f='${Version}' tabix); zlib $(dpkg-query -W -f='${Version}' zlib1g); \
$(hyperfine --version)${versions_wine:-}"
{
    printf 'date\t%s\n' "$(date -u '+%Y-%m-%d %H:%M UTC')"
    printf 'cpu\t%s\n' "$(grep -m 1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
    printf 'cores\t%s\n' "$(nproc)"
    printf 'kernel\t%s\n' "$(uname -r)"
    printf 'scratch\t%s\n' "$(stat -f -c %T "$scratch") under $scratch_root"
    printf 'revision\t%s\n' "$revision"
    printf 'mode\t%s\n' "$mode"
    printf 'runs\t%s\n' "$runs"
    printf 'warmup\t%s\n' "$warmup"
    printf 'versions\t%s\n' "$versions"
    printf 'wine\t%s\n' "${wine_version:-}"
    printf 'windows_libs\t%s\n' "${windows_libs:-}"
} >"$results/env.tsv"

printf '%s\n' "${notes[@]}" >"$results/notes.txt"
if [ "$linux" -eq 0 ]; then
    python3 "$root/bench/report.py" --windows-into "$results" "$out_dir/bench.md"
    say "wrote the Windows table into $out_dir/bench.md (raw results in $results)"
    exit 0
fi
python3 "$root/bench/report.py" "$results" "$out_dir/bench.md" "$out_dir/bench.png"
gnuplot "$results/chart.gp"
choices_report
say "wrote $out_dir/bench.md and $out_dir/bench.png (raw results in $results)"
