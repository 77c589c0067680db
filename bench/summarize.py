"""Turns the raw results of bench/run.sh into one Markdown table.

    python3 summarize.py WORK_DIR

WORK_DIR holds meta/ (one file per fact), typical/ and large/ (hyperfine
JSON exports and GNU time reports, one per contender and round) and calls/
(callgrind and strace outputs). Prints the table, the targets, the commands
and the system calls that tavrin makes beyond the floor.
"""

import glob
import json
import os
import re
import statistics
import sys

MIB = 1024 * 1024


def load_meta(work):
    meta = {}
    for path in glob.glob(os.path.join(work, "meta", "*")):
        with open(path, encoding="utf-8") as f:
            meta[os.path.basename(path)] = f.read()
    return meta


def hyperfine_results(pattern):
    results = []
    for path in sorted(glob.glob(pattern)):
        with open(path, encoding="utf-8") as f:
            results.append(json.load(f)["results"][0])
    if not results:
        sys.exit(f"summarize: no results match {pattern}")
    return results


def wall_median(results):
    """Median wall time, in seconds, of every run of every round."""
    return statistics.median(t for r in results for t in r["times"])


def cpu_median(results):
    """Median over rounds of the mean user+system time per run, in seconds.
    hyperfine exports CPU time only as a mean per round."""
    return statistics.median(r["user"] + r["system"] for r in results)


def run_count(results):
    return sum(len(r["times"]) for r in results)


def instructions(work, name):
    with open(os.path.join(work, "calls", f"{name}.callgrind"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("summary:"):
                return int(line.split()[1])
    sys.exit(f"summarize: no callgrind summary for {name}")


def syscalls(work, name):
    """The total count and the count per system call of strace -c."""
    per_call = {}
    total = None
    with open(os.path.join(work, "calls", f"{name}.strace"), encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) < 5 or not re.fullmatch(r"[\d.]+", fields[0]):
                continue
            if fields[-1] == "total":
                total = int(fields[3])
            else:
                per_call[fields[-1]] = int(fields[3])
    if total is None:
        sys.exit(f"summarize: no strace total for {name}")
    return total, per_call


def peak_rss_bytes(work, name):
    values = []
    for path in glob.glob(os.path.join(work, "large", f"{name}.*.time")):
        with open(path, encoding="utf-8") as f:
            match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read())
        if match:
            values.append(int(match.group(1)) * 1024)
    if not values:
        sys.exit(f"summarize: no GNU time report for {name}")
    return statistics.median(values)


def ms(seconds):
    return f"{seconds * 1000:.3f} ms"


def s(seconds):
    return f"{seconds:.3f} s"


def mib(size):
    return f"{size / MIB:.1f} MiB"


def verdict(ok):
    return "met" if ok else "**missed**"


def main():
    work = sys.argv[1]
    meta = load_meta(work)
    rows = []

    def row(figure, tavrin, reference, ratio, target, ok):
        rows.append((figure, tavrin, reference, ratio, target, verdict(ok) if ok is not None else "—"))

    typical = {n: hyperfine_results(os.path.join(work, "typical", f"{n}.*.json"))
               for n in ("floor", "tavrin", "python", "floor-static")}
    cpu = {n: cpu_median(r) for n, r in typical.items()}
    wall = {n: wall_median(r) for n, r in typical.items()}
    ir = {n: instructions(work, n) for n in typical}
    calls = {n: syscalls(work, n) for n in typical}

    ratio = cpu["tavrin"] / cpu["floor"]
    row("Typical send: CPU time (user+sys) per run", ms(cpu["tavrin"]), f"C floor {ms(cpu['floor'])}",
        f"{ratio:.2f}×", "≤ 1.1× floor", ratio <= 1.1)
    ratio = cpu["python"] / cpu["tavrin"]
    row("Typical send: CPU time against Python", ms(cpu["tavrin"]), f"Python {ms(cpu['python'])}",
        f"{ratio:.1f}× less", "≥ 50× less", ratio >= 50)
    row("Typical send: CPU time of the floor linked statically", ms(cpu["floor-static"]),
        f"Python {ms(cpu['python'])}", f"{cpu['python'] / cpu['floor-static']:.1f}× less", "—", None)
    row("Typical send: wall time per run", ms(wall["tavrin"]),
        f"C floor {ms(wall['floor'])}, Python {ms(wall['python'])}",
        f"{wall['tavrin'] / wall['floor']:.2f}× floor", "—", None)
    ratio = ir["tavrin"] / ir["floor"]
    row("Typical send: instructions (callgrind Ir)", f"{ir['tavrin']:,}",
        f"C floor {ir['floor']:,}, Python {ir['python']:,}", f"{ratio:.2f}× floor", "≤ 1.3× floor",
        ratio <= 1.3)
    extra = calls["tavrin"][0] - calls["floor"][0]
    row("Typical send: system calls (strace -c -f)", str(calls["tavrin"][0]),
        f"C floor {calls['floor'][0]}, Python {calls['python'][0]}", f"floor {extra:+d}",
        "≤ floor + 12", extra <= 12)

    size = int(meta["message_size"])
    rss_limit = 1.05 * size + 4 * MIB
    for mode, label in (("file", "regular file"), ("pipe", "pipe")):
        mine = hyperfine_results(os.path.join(work, "large", f"{mode}-tavrin.*.json"))
        theirs = hyperfine_results(os.path.join(work, "large", f"{mode}-socat.*.json"))
        ratio = wall_median(mine) / wall_median(theirs)
        row(f"{mib(size)} from a {label}: wall time", s(wall_median(mine)),
            f"socat -u {s(wall_median(theirs))}", f"{ratio:.2f}×", "≤ 1.3× socat -u", ratio <= 1.3)
        rss = peak_rss_bytes(work, f"{mode}-tavrin")
        row(f"{mib(size)} from a {label}: peak RSS", mib(rss),
            f"socat -u {mib(peak_rss_bytes(work, f'{mode}-socat'))}",
            f"{rss / size:.3f}× message", f"≤ {mib(rss_limit)} (1.05× + 4 MiB)", rss <= rss_limit)

    row("Installed binary, stripped", f"{int(meta['binary_size']):,} bytes", "—", "—", "—", None)

    print(f"Measured {meta['date']} on {meta['cpu']}, nproc {meta['nproc']}, "
          f"Linux {meta['kernel']}, commit {meta['commit']}. Medians of "
          f"{run_count(typical['tavrin'])} runs of tavrin and the floor and "
          f"{run_count(typical['python'])} of Python in {len(typical['tavrin'])} alternating rounds; "
          f"{len(hyperfine_results(os.path.join(work, 'large', 'file-tavrin.*.json')))} rounds "
          f"of the large message.")
    print()
    print("| Figure | tavrin | Compared with | Ratio | Target | Result |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    print()

    replace = [(os.path.join(meta["work"], "prefix", "bin", "tavrin"), "tavrin"),
               (os.path.join(meta["work"], "bin", "floor-static"), "bench/floor-static"),
               (os.path.join(meta["work"], "bin", "floor"), "bench/floor"),
               (os.path.join(meta["bench"], "send.py"), "bench/send.py"),
               (os.path.join(meta["work"], "message.txt"), "MESSAGE"),
               (meta["port"], "PORT")]
    print("Commands (PORT: the sink's port; MESSAGE: the generated text):")
    print()
    for key in ("floor", "floor-static", "tavrin", "python", "file-tavrin", "file-socat", "pipe-tavrin", "pipe-socat"):
        command = meta[f"cmd_{key}"]
        for old, new in replace:
            command = command.replace(old, new)
        print(f"- {key}: `{command}`")
    print()

    floor_calls, tavrin_calls = calls["floor"][1], calls["tavrin"][1]
    diff = []
    for name in sorted(set(floor_calls) | set(tavrin_calls)):
        delta = tavrin_calls.get(name, 0) - floor_calls.get(name, 0)
        if delta:
            diff.append(f"{name} {delta:+d}")
    print("System calls of tavrin against the floor: " + (", ".join(diff) if diff else "the same"))


if __name__ == "__main__":
    main()
