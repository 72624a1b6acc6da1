"""Edits from Python that should cost what the text they change costs, each the median of
several calls on fresh models, in milliseconds:

- a cell removed that a multiple builds on, before a repeat of 67,108,860 entries
  (`imp:n 1 2 2m 67108860r`; `area` the same for a surface), and the refusal of one whose
  multiple overflows (aim: each under 1 ms);
- a cell removed from a vertical-format table written as one card of rows, with and without
  cell names, at 10,000 and 100,000 rows (aim: 100,000 rows at most 3 times 10,000);
- the first one-token edit of a material of 1M entries (aim: within 10 ms).

Usage: python bench/edit_calls.py [REPEAT]. The quarvel module on the path is the one timed,
so that two builds can be run side by side (PYTHONPATH=build python bench/edit_calls.py).
"""

import statistics
import sys
import time

import quarvel

REPEAT = int(sys.argv[1]) if len(sys.argv) > 1 else 7


def median_ms(prepare, call, repeat=REPEAT):
    """The median time of `call(prepare())`, the preparation untimed."""
    times = []
    for _ in range(repeat):
        made = prepare()
        start = time.perf_counter()
        try:
            call(made)
        except ValueError:
            pass
        times.append((time.perf_counter() - start) * 1e3)
        del made
    return statistics.median(times)


def multiple_deck(values, surface=False):
    if surface:
        return quarvel.parse("t\n1 0 -1\n\n1 so 1\n2 so 2\n3 so 3\n\narea " + values + "\n")
    return quarvel.parse("t\n1 0 -1\n2 0 -1\n3 0 -1\n\n1 so 1\n\nimp:n " + values + "\n")


def table_deck(rows, named):
    cells = "".join(f"{i} 0 -1\n" for i in range(1, rows + 1))
    body = "".join(
        "      " + (f"{i} " if named else "") + f"1 {i}\n" for i in range(1, rows + 1)
    )
    return quarvel.parse("t\n" + cells + "\n1 so 1\n\n# imp:n vol\n" + body)


def table_removal_ms(rows, named, removals=20):
    """The median of removals from the middle of the cells, on one model."""
    m = table_deck(rows, named)
    times = []
    for k in range(removals):
        cell = m.cell(rows // 2 + k)
        start = time.perf_counter()
        cell.remove()
        times.append((time.perf_counter() - start) * 1e3)
    return statistics.median(times)


MATERIAL = "t\n1 0 -1\n\n1 so 1\n\nm1" + "".join(
    f" {1001 + i % 90000}.80c 0.5" for i in range(1_000_000)
) + "\n"


def main():
    rows = [
        ("remove the base of 2m 67108860r (imp)",
         median_ms(lambda: multiple_deck("1 2 2m 67108860r"), lambda m: m.cell(2).remove(),
                   repeat=3)),
        ("remove the base of 2m 67108860r (area)",
         median_ms(lambda: multiple_deck("1 2 2m 67108860r", True),
                   lambda m: m.surface(2).remove(), repeat=3)),
        ("refuse 1e308 2m 67108860r",
         median_ms(lambda: multiple_deck("1 1e308 2m 67108860r"), lambda m: m.cell(2).remove(),
                   repeat=3)),
    ]
    for named in (False, True):
        for n in (10_000, 100_000):
            rows.append((f"table row, {'named' if named else 'unnamed'}, {n} rows",
                         table_removal_ms(n, named)))
    material = lambda: quarvel.parse(MATERIAL).material(1)  # noqa: E731
    rows.append(("first set_fraction, same length, 1M entries",
                 median_ms(material, lambda h: h.set_fraction(500_000, 0.7))))
    rows.append(("first set_fraction by ZAID, 1M entries",
                 median_ms(material, lambda h: h.set_fraction("1002.80c", 0.7))))
    rows.append(("first set_zaid, 1M entries",
                 median_ms(material, lambda h: h.set_zaid(500_000, "8016.80c"))))
    width = max(len(name) for name, _ in rows)
    for name, ms in rows:
        print(f"{name:<{width}}  {ms:10.3f} ms")


if __name__ == "__main__":
    main()
