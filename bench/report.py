"""Prints the results of Google Benchmark programs (their JSON output files) as one table.

Each row is one benchmark: its time per iteration and its counters. A counter NAME that comes
with a counter NAME_target gets the target beside it and "met" or "MISSED" (the figure must be at
most the target); the target counter itself is not printed as a figure.

    python3 bench/report.py result.json ...
"""
import json
import os
import sys

SUFFIX = "_target"


def figure(value):
    """A number in a short form: 1.46M, 3.2k, 12.5."""
    for limit, unit in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if abs(value) >= limit:
            return f"{value / limit:.3g}{unit}"
    return f"{value:.3g}"


def rows(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    program = os.path.splitext(os.path.basename(path))[0]
    for bench in data.get("benchmarks", []):
        if bench.get("run_type") == "aggregate":
            continue
        name = bench["name"]
        if bench.get("error_occurred"):
            yield program, name, "skipped: " + bench.get("error_message", ""), []
            continue
        time = f'{figure(bench["real_time"])} {bench.get("time_unit", "ns")}'
        standard = {"name", "run_name", "run_type", "repetitions", "repetition_index",
                    "threads", "iterations", "real_time", "cpu_time", "time_unit",
                    "family_index", "per_family_instance_index", "aggregate_name",
                    "aggregate_unit", "label"}
        counters = {k: v for k, v in bench.items()
                    if k not in standard and isinstance(v, (int, float))}
        shown = []
        for key in sorted(counters):
            if key.endswith(SUFFIX) and key[: -len(SUFFIX)] in counters:
                continue
            value = counters[key]
            target = counters.get(key + SUFFIX)
            if target is None:
                shown.append(f"{key}={figure(value)}")
            else:
                verdict = "met" if value <= target else "MISSED"
                shown.append(f"{key}={figure(value)} (target at most {figure(target)}: {verdict})")
        yield program, name, time, shown


def main(paths):
    table = [row for path in paths for row in rows(path)]
    if not table:
        print("no benchmark results")
        return 1
    width_program = max(len(r[0]) for r in table)
    width_name = max(len(r[1]) for r in table)
    width_time = max(len(r[2]) for r in table)
    missed = 0
    for program, name, time, shown in table:
        print(f"{program:<{width_program}}  {name:<{width_name}}  {time:>{width_time}}  "
              + "  ".join(shown))
        missed += sum("MISSED" in s for s in shown)
    print(f"== {len(table)} benchmarks; {missed} figures miss their targets")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
