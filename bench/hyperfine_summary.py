#!/usr/bin/env python3
"""Prints median, p90 (the 90th percentile, nearest rank) and p90/median of every command in a
hyperfine JSON export, and each median as a ratio of the first command's median."""
import json
import math
import statistics
import sys


def main(path):
    results = json.load(open(path))["results"]
    baseline = statistics.median(results[0]["times"])
    for result in results:
        times = sorted(result["times"])
        median = statistics.median(times)
        p90 = times[math.ceil(0.9 * len(times)) - 1]
        print(f"  {result['command']}\n"
              f"      median {median:.3f} s  p90 {p90:.3f} s  p90/median {p90 / median:.2f}  "
              f"min {times[0]:.3f} s  max {times[-1]:.3f} s  median / first median {median / baseline:.2f}")


if __name__ == "__main__":
    main(sys.argv[1])
