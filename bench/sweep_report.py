#!/usr/bin/python3
"""Turns the lines of quor_sweep into bench/RESULTS.md and its chart.

Usage: sweep_report.py SWEEP.tsv RESULTS.md CHART.png [--before=OLD.tsv]

With --before, the decoding and encoding tables gain two columns: the
choice's time on the same shape in the older run, and that divided by its
time now (above 1: faster now).
Nothing here is to be edited by hand in RESULTS.md: rerun bench/sweep.
"""
import math
import os
import subprocess
import sys
import time


def parse(path):
    meta, rows = {}, []
    for line in open(path):
        line = line.rstrip("\n")
        if not line:
            continue
        f = line.split("\t")
        if f[0].startswith("#"):
            meta[f[0][1:]] = f[1:]
            continue
        row = {"family": f[0], "name": f[1], "bits": float(f[2]), "bytes": float(f[3]),
               "roles": [float(x) for x in f[4].split(",")], "about": f[-1], "t": {}}
        for cell in f[5:-1]:
            name, times = cell.split("=")
            row["t"][name] = [float(x) for x in times.split("/")]
        rows.append(row)
    return meta, rows


COLD_C, WARM_C, COLD_D, WARM_D = range(4)


def ratio(a, b):
    return b / a if a > 0 and b > 0 else float("nan")


def fmt(x, digits=2):
    return "-" if x != x else f"{x:.{digits}f}"


def geomean(xs):
    xs = [x for x in xs if x == x and x > 0]
    return math.exp(sum(map(math.log, xs)) / len(xs)) if xs else float("nan")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    before_path = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--before=")), None)
    tsv, out_md, out_png = args
    meta, rows = parse(tsv)
    before, before_meta = {}, {}
    if before_path:
        before_meta, before_rows = parse(before_path)
        for r in before_rows:
            before[r["name"]] = r
    roles = meta.get("roles", [])
    names = list(rows[0]["t"].keys()) if rows else []
    decoders = [n for n in names if n.startswith("decode:")]
    encoders = [n for n in names if n.startswith("encode:")]
    generated = [r for r in rows if r["family"] != "real"]

    def summary(mode_c, mode_d, label):
        lines = []
        for what, rs in (("the generated shapes", generated), ("the real sets", [r for r in rows if r["family"] == "real"])):
            if not rs:
                continue
            d = [ratio(r["t"]["quor"][mode_d], r["t"]["zstd-1"][mode_d]) for r in rs]
            c = [ratio(r["t"]["quor"][mode_c], r["t"]["zstd-1"][mode_c]) for r in rs]
            best = [r["t"]["quor"][mode_d] / min(r["t"][k][mode_d] for k in decoders) for r in rs]
            worst = max(zip(best, [r["name"] for r in rs]))
            lines.append(
                f"- {label}, {what} ({len(rs)}): geometric mean of quor ÷ zstd-1, decompression "
                f"**{fmt(geomean(d))}×**, compression **{fmt(geomean(c))}×**; decompression slower than zstd-1 on "
                f"{sum(1 for x in d if x < 1)}, below 1.2× on {sum(1 for x in d if x < 1.2)}; compression below 1× on "
                f"{sum(1 for x in c if x < 1)}, below 4× on {sum(1 for x in c if x < 4)}. The choice's time over the best "
                f"kernel forced: at most {fmt(worst[0])} ({worst[1]}), geometric mean {fmt(geomean(best), 3)}, within 5% on "
                f"{sum(1 for x in best if x <= 1.05)} of {len(rs)}.")
        return lines

    def before_cells(r, mode, choice):
        # The older run's time for this row and how many times faster now.
        if not before:
            return []
        b = before.get(r["name"])
        old = b["t"]["quor"][mode] if b else float("nan")
        return [fmt(old), fmt(old / choice if choice > 0 else float("nan"))]

    def decode_table(mode, label):
        head = ["shape", "bits", "roles: " + "/".join(r[:2] for r in roles), "choice ns"]
        head += [k.split(":", 1)[1] for k in decoders]
        head += ["choice ÷ best", "÷ zstd-1", "÷ memcpy"]
        if before:
            head += ["before ns", "before ÷ now"]
        out = [f"### Decompression, {label}: ns a value", "",
               "Roles: the share of values each role of kernel took in the choice (" + ", ".join(roles) + "), in a handle's third decoding of the block (the choice keeps what it measured from one decoding to the next). "
               "Each kernel column is that kernel forced (the careful path taking whatever it leaves). "
               "÷ zstd-1 and ÷ memcpy: their time over the choice's (above 1: quor is faster).", "",
               "| " + " | ".join(head) + " |", "|---|" + "---:|" * (len(head) - 1)]
        for r in rows:
            t = r["t"]
            choice = t["quor"][mode]
            best = min(t[k][mode] for k in decoders)
            cells = [r["name"], fmt(r["bits"], 1), "/".join(str(round(100 * x)) for x in r["roles"]), fmt(choice)]
            cells += [("**" + fmt(t[k][mode]) + "**") if t[k][mode] == best else fmt(t[k][mode]) for k in decoders]
            cells += [fmt(choice / best), fmt(ratio(choice, t["zstd-1"][mode])), fmt(ratio(choice, t["memcpy"][mode]))]
            cells += before_cells(r, mode, choice)
            out.append("| " + " | ".join(cells) + " |")
        return out

    def encode_table(mode, label):
        head = ["shape", "bits", "bytes a value", "choice ns"] + [k.split(":", 1)[1] for k in encoders]
        head += ["÷ zstd-1", "÷ memcpy"]
        if before:
            head += ["before ns", "before ÷ now"]
        out = [f"### Compression, {label}: ns a value", "",
               "| " + " | ".join(head) + " |", "|---|" + "---:|" * (len(head) - 1)]
        for r in rows:
            t = r["t"]
            choice = t["quor"][mode]
            cells = [r["name"], fmt(r["bits"], 1), fmt(r["bytes"], 3), fmt(choice)]
            cells += [fmt(t[k][mode]) for k in encoders]
            cells += [fmt(ratio(choice, t["zstd-1"][mode])), fmt(ratio(choice, t["memcpy"][mode]))]
            cells += before_cells(r, mode, choice)
            out.append("| " + " | ".join(cells) + " |")
        return out

    try:
        compiler = subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    except (OSError, IndexError):
        compiler = "unknown compiler"
    machine = meta.get("machine", ["?"])
    md = ["# Benchmark results: the shape sweep", "",
          "Written by `bash bench/sweep` (do not edit by hand); the chart is [sweep.png](sweep.png), "
          "the figures behind both are in `sweep.tsv`.", "",
          f"- Date: {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}",
          f"- Machine: {machine[0]}, {machine[1] if len(machine) > 1 else '?'}"
          f" ({', '.join(m for m in machine[2:] if m.endswith('1')).replace(' 1', '') or 'no AVX2'} supported); {compiler}, Release",
          f"- Kernels chosen here: {meta.get('kernels', ['?'])[0].replace(',', ', ')}",
          f"- Values a shape: {meta.get('values', ['?'])[0]}; cold: caches swept before every call, "
          f"median of {meta.get('rounds', ['?'])[0]} calls; warm: median of {int(meta['rounds'][0]) * int(meta['rounds'][1]) if 'rounds' in meta else '?'} "
          "repeated calls; processor time of the calling thread, contenders interleaved call by call. "
          "The machine is shared: compare the figures of one row, not runs.",
          "- bits: mean bits of a code; every shape's values are generated from one seed (bench/shapes.cpp), "
          "the real sets are those of `bench/run`."]
    if before_path:
        # An older run says what it measured in a line of its own, "#about".
        about = before_meta.get("about", ["an older run"])[0]
        machine = before_meta.get("machine", ["?"])[0]
        md += [f"- before: the choice's time in `{os.path.basename(before_path)}`, {about} ({machine}), "
               "and how many times faster it is now."]
    md += ["", "## Summary", ""]
    md += summary(COLD_C, COLD_D, "Cold") + summary(WARM_C, WARM_D, "Warm")
    md += ["", "## Decompression", ""] + decode_table(COLD_D, "cold") + [""] + decode_table(WARM_D, "warm")
    md += ["", "## Compression", ""] + encode_table(COLD_C, "cold") + [""] + encode_table(WARM_C, "warm")
    md += ["", "## Shapes", "", "| shape | family | what the values are |", "|---|---|---|"]
    md += [f"| {r['name']} | {r['family']} | {r['about']} |" for r in rows]
    open(out_md, "w").write("\n".join(md) + "\n")

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, axes = plt.subplots(1, 2, figsize=(13, 5.2))
    for ax, mode, title, kernels in ((axes[0], COLD_D, "Decompression, cold", decoders),
                                     (axes[1], COLD_C, "Compression, cold", encoders)):
        for k in kernels:
            ax.scatter([r["bits"] for r in rows], [r["t"][k][mode] for r in rows], s=14, alpha=0.6,
                       label=k.split(":", 1)[1] + " (forced)")
        ax.scatter([r["bits"] for r in rows], [r["t"]["quor"][mode] for r in rows], s=40, marker="D",
                   facecolors="none", edgecolors="black", label="choice")
        ax.scatter([r["bits"] for r in rows], [r["t"]["zstd-1"][mode] for r in rows], s=22, marker="x",
                   color="gray", label="zstd -1")
        ax.set_yscale("log")
        ax.set_xlabel("mean bits of a code")
        ax.set_ylabel("ns a value (log scale)")
        ax.set_title(title)
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=7)
    fig.suptitle(f"quor, shape sweep and real sets: {machine[0]}, {meta.get('values', ['?'])[0]} values")
    fig.tight_layout()
    fig.savefig(out_png, dpi=90)


if __name__ == "__main__":
    main()
