# SPDX-License-Identifier: MIT
"""Turns the raw results of bench/run.sh into one Markdown table.

    python3 summarize.py WORK_DIR

WORK_DIR holds meta/ (one file per fact), typical/ and large/ (hyperfine
JSON exports and GNU time reports, one per contender and round) and calls/
(callgrind and strace outputs). Prints the table, the targets, the commands
and the system calls that tavrin makes beyond the floor.

Each timed ratio is formed round by round (the contenders of a round ran
back to back, a different one first each round) and reported as its median
with the interquartile range over the rounds. A target counts as met only
when the upper quartile is within it, so one lucky round cannot meet it.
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
    """The hyperfine result of each round, by round number (NAME.ROUND.json)."""
    results = {}
    for path in glob.glob(pattern):
        with open(path, encoding="utf-8") as f:
            results[int(path.rsplit(".", 2)[1])] = json.load(f)["results"][0]
    if not results:
        sys.exit(f"summarize: no results match {pattern}")
    return results


def wall_median(results):
    """Median wall time, in seconds, of every run of every round."""
    return statistics.median(t for r in results.values() for t in r["times"])


def round_wall(result):
    return statistics.median(result["times"])


def round_cpu(result):
    """Mean user+system time per run of one round, in seconds; hyperfine
    exports CPU time only as a mean per round."""
    return result["user"] + result["system"]


def cpu_median(results):
    return statistics.median(round_cpu(r) for r in results.values())


def run_count(results):
    return sum(len(r["times"]) for r in results.values())


def spread(values):
    """Median, lower and upper quartile (inclusive method) of the values."""
    values = sorted(values)
    if len(values) == 1:
        return values[0], values[0], values[0]
    q1, q2, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q2, q1, q3


def ratios(mine, theirs, measure):
    """measure(mine) / measure(theirs), round by round, over the rounds both ran."""
    return [measure(mine[k]) / measure(theirs[k]) for k in sorted(mine.keys() & theirs.keys())]


def ratio_text(values, unit="×", digits=2):
    median, q1, q3 = spread(values)
    return f"{median:.{digits}f}{unit} [{q1:.{digits}f}–{q3:.{digits}f}]"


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
    """GNU time's peak RSS of each round, in bytes."""
    values = []
    for path in glob.glob(os.path.join(work, "large", f"{name}.*.time")):
        with open(path, encoding="utf-8") as f:
            match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read())
        if match:
            values.append(int(match.group(1)) * 1024)
    if not values:
        sys.exit(f"summarize: no GNU time report for {name}")
    return values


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

    typical = {}
    if os.path.isdir(os.path.join(work, "typical")) and glob.glob(os.path.join(work, "typical", "*.json")):
        typical = {n: hyperfine_results(os.path.join(work, "typical", f"{n}.*.json"))
                   for n in ("floor", "tavrin", "python", "floor-static")}
    if typical:
        cpu = {n: cpu_median(r) for n, r in typical.items()}
        wall = {n: wall_median(r) for n, r in typical.items()}
        ir = {n: instructions(work, n) for n in typical}
        calls = {n: syscalls(work, n) for n in typical}

        values = ratios(typical["tavrin"], typical["floor"], round_cpu)
        row("Typical send: CPU time (user+sys) per run", ms(cpu["tavrin"]), f"C floor {ms(cpu['floor'])}",
            ratio_text(values), "≤ 1.1× floor", spread(values)[2] <= 1.1)
        values = ratios(typical["python"], typical["tavrin"], round_cpu)
        row("Typical send: CPU time against Python", ms(cpu["tavrin"]), f"Python {ms(cpu['python'])}",
            ratio_text(values, "× less", 1), "≥ 50× less", spread(values)[1] >= 50)
        values = ratios(typical["python"], typical["floor-static"], round_cpu)
        row("Typical send: CPU time of the floor linked statically", ms(cpu["floor-static"]),
            f"Python {ms(cpu['python'])}", ratio_text(values, "× less", 1), "—", None)
        values = ratios(typical["tavrin"], typical["floor"], round_wall)
        row("Typical send: wall time per run", ms(wall["tavrin"]),
            f"C floor {ms(wall['floor'])}, Python {ms(wall['python'])}",
            ratio_text(values, "× floor"), "—", None)
        ratio = ir["tavrin"] / ir["floor"]
        row("Typical send: instructions (callgrind Ir, exact)", f"{ir['tavrin']:,}",
            f"C floor {ir['floor']:,}, Python {ir['python']:,}", f"{ratio:.2f}× floor", "≤ 1.3× floor",
            ratio <= 1.3)
        extra = calls["tavrin"][0] - calls["floor"][0]
        row("Typical send: system calls (strace -c -f, exact)", str(calls["tavrin"][0]),
            f"C floor {calls['floor'][0]}, Python {calls['python'][0]}", f"floor {extra:+d}",
            "≤ floor + 12", extra <= 12)

    large_rounds = 0
    if "message_size" in meta:
        size = int(meta["message_size"])
        rss_limit = 1.01 * size + 4 * MIB
        for mode, label in (("file", "regular file"), ("pipe", "pipe")):
            mine = hyperfine_results(os.path.join(work, "large", f"{mode}-tavrin.*.json"))
            theirs = hyperfine_results(os.path.join(work, "large", f"{mode}-socat.*.json"))
            large_rounds = len(mine)
            values = ratios(mine, theirs, round_wall)
            row(f"{mib(size)} from a {label}: wall time", s(wall_median(mine)),
                f"socat -u {s(wall_median(theirs))}", ratio_text(values), "≤ 1.0× socat -u",
                spread(values)[2] <= 1.0)
            rss = peak_rss_bytes(work, f"{mode}-tavrin")
            row(f"{mib(size)} from a {label}: peak RSS", mib(statistics.median(rss)),
                f"socat -u {mib(statistics.median(peak_rss_bytes(work, f'{mode}-socat')))}",
                ratio_text([r / size for r in rss], "× message", 3),
                f"≤ {mib(rss_limit)} (1.01× + 4 MiB)", spread(rss)[2] <= rss_limit)

    row("Installed binary, stripped", f"{int(meta['binary_size']):,} bytes", "—", "—", "—", None)

    counts = []
    if typical:
        counts.append(f"{run_count(typical['tavrin'])} runs of tavrin and the floor and "
                      f"{run_count(typical['python'])} of Python in {len(typical['tavrin'])} "
                      f"alternating rounds")
    if large_rounds:
        counts.append(f"{large_rounds} alternating rounds of the large message")
    print(f"Measured {meta['date']} on {meta['cpu']}, nproc {meta['nproc']}, "
          f"Linux {meta['kernel']}, commit {meta['commit']}; load average "
          f"{meta['load_start']} at the start, {meta['load_end']} at the end. "
          f"{'; '.join(counts)}.")
    print()
    print("Ratios: median [lower–upper quartile] of the per-round ratios. A ≤ target is "
          "met only when the upper quartile is within it, a ≥ target only when the lower "
          "quartile is.")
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
        if f"cmd_{key}" not in meta:
            continue
        command = meta[f"cmd_{key}"]
        for old, new in replace:
            command = command.replace(old, new)
        print(f"- {key}: `{command}`")
    print()
    if not typical:
        return

    floor_calls, tavrin_calls = calls["floor"][1], calls["tavrin"][1]
    diff = []
    for name in sorted(set(floor_calls) | set(tavrin_calls)):
        delta = tavrin_calls.get(name, 0) - floor_calls.get(name, 0)
        if delta:
            diff.append(f"{name} {delta:+d}")
    print("System calls of tavrin against the floor: " + (", ".join(diff) if diff else "the same"))


if __name__ == "__main__":
    main()
