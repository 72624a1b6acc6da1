#!/usr/bin/env python3
"""Writes a synthetic deck of a requested size for the parser benchmarks.

The deck has the shape of a real input: a title, the cell block (materials and densities,
geometry with unions and complements, parameters, fills, lattices, LIKE BUT), the surface
block (many mnemonics, transformed, reflecting and white-boundary surfaces) and the data
block (materials, transforms, tallies, source, run controls), with comment lines, `$`
comments and both kinds of continuation. Ids are unique and references name defined ids.
The same seed and size give the same bytes.
"""

import argparse
import pathlib
import random

MB = 1_000_000
CELL_SHARE = 0.45
SURFACE_SHARE = 0.35
WIDTH = 78  # lines are wrapped before this column, as most writers of decks do

# (mnemonic, coefficient count, weight): planes and cylinders are the common ones.
SURFACE_KINDS = [
    ("px", 1, 8), ("py", 1, 6), ("pz", 1, 8), ("p", 4, 3), ("so", 1, 2), ("s", 4, 2),
    ("sx", 2, 1), ("sz", 2, 1), ("cx", 1, 3), ("cy", 1, 3), ("cz", 1, 6), ("c/x", 3, 2),
    ("c/z", 3, 3), ("kz", 2, 1), ("k/z", 5, 1), ("sq", 10, 1), ("gq", 10, 2), ("tz", 6, 1),
    ("rpp", 6, 3), ("sph", 4, 1), ("rcc", 7, 2), ("box", 12, 1),
]
SURFACE_DRAW = [(m, n) for m, n, weight in SURFACE_KINDS for _ in range(weight)]
SHORT_SURFACE_DRAW = [(m, n) for m, n in SURFACE_DRAW if n <= 3]
NUCLIDES = [
    "1001.80c", "1002.80c", "5010.80c", "5011.80c", "6000.80c", "7014.80c", "8016.80c",
    "11023.80c", "12024.80c", "13027.80c", "14028.80c", "20040.80c", "24052.80c",
    "25055.80c", "26054.80c", "26056.80c", "28058.80c", "29063.80c", "40090.80c",
    "42098.80c", "82208.80c", "92235.80c", "92238.80c", "94239.80c",
]
THERMAL = ["lwtr.10t", "hwtr.10t", "grph.10t", "poly.10t", "be.10t"]
REMARKS = [
    "reactor core", "shield layer", "reflector", "coolant channel", "fuel pin", "clad",
    "vessel wall", "detector housing", "air gap", "concrete", "support plate", "outside world",
]
PARTICLES = ["n", "p", "n,p", "e"]


class Generator:
    def __init__(self, seed, total, crlf, short=False):
        self.rng = random.Random(seed)
        self.total = total
        self.crlf = crlf
        # Short cards: about 50 bytes each, one line, few words.
        self.short = short
        # Drawing from pools of written numbers keeps the generator fast on 200 MB decks.
        rng = self.rng
        self.reals = [f"{rng.uniform(-150, 150):.{rng.randint(1, 5)}f}" for _ in range(4096)]
        self.positives = [f"{rng.uniform(0.01, 60):.{rng.randint(1, 4)}f}" for _ in range(1024)]
        self.densities = [f"{rng.uniform(0.0012, 19.5):.{rng.randint(1, 4)}f}" for _ in range(1024)]
        self.fractions = [f"{rng.uniform(1e-4, 1):.{rng.randint(3, 6)}g}" for _ in range(1024)]
        self.energies = [f"{rng.uniform(1e-3, 20):.3g}" for _ in range(256)] + ["1e-3", "14.1"]
        count = max(3, total // 400_000)
        self.materials = count
        self.transforms = count
        self.universes = []  # universes that have a cell, so fills name defined ones
        self.max_universe = max(4, total // 20_000)
        self.cells = []
        self.surfaces = []

    def weight(self, text):
        """The bytes `text` takes in the deck, CRs included."""
        return len(text) + (text.count("\n") if self.crlf else 0)

    def chance(self, p):
        return self.rng.random() < p

    def pick(self, items):
        return items[self.rng.randrange(len(items))]

    def comment(self):
        indent = " " * self.rng.randint(0, 4)
        letter = "C" if self.chance(0.2) else "c"
        return f"{indent}{letter} {self.pick(REMARKS)} {self.rng.randint(1, 999)}"

    def card(self, head, words, remark=None):
        """The lines of one card: `head` then `words`, wrapped before WIDTH and continued by
        indentation or by a trailing `&`, now and then with a comment line in between."""
        rng = self.rng
        ampersand = self.chance(0.3)
        lines = []
        line = head
        for word in words:
            if len(line) + 1 + len(word) > WIDTH:
                lines.append(line + " &" if ampersand else line)
                if self.chance(0.05):
                    lines.append(self.comment())
                # After `&` the next line may start anywhere, even in column 1.
                margin = rng.randint(0, 3) if ampersand and self.chance(0.3) else rng.randint(5, 8)
                line = " " * margin + word
            else:
                line = f"{line} {word}"
        if remark:
            line = f"{line} $ {remark}"
        lines.append(line)
        if self.chance(0.04):
            lines.insert(0, self.comment())
        return "\n".join(lines) + "\n"

    # Surfaces

    def surface(self, sid):
        mnemonic, count = self.pick(SHORT_SURFACE_DRAW if self.short else SURFACE_DRAW)
        prefix = "*" if self.chance(0.02) else "+" if self.chance(0.01) else ""
        head = f"{prefix}{sid}"
        if self.chance(0.05):
            head += f" {self.rng.randint(1, self.transforms)}"
        coefficients = [self.pick(self.reals) for _ in range(count)]
        if mnemonic in ("so", "cx", "cy", "cz", "sph"):
            coefficients[-1] = self.pick(self.positives)
        remark = self.pick(REMARKS) if self.chance(0.08) else None
        return self.card(f"{head} {mnemonic}", coefficients, remark)

    def surface_block(self, budget):
        cards, size, sid = [], 0, 0
        while size < budget:
            sid += 1 if self.chance(0.97) else self.rng.randint(2, 100)
            text = self.surface(sid)
            self.surfaces.append(sid)
            cards.append(text)
            size += self.weight(text)
        return cards

    # Cells

    def signed_surface(self):
        sid = self.pick(self.surfaces)
        return f"-{sid}" if self.chance(0.5) else str(sid)

    def geometry(self):
        rng = self.rng
        long = not self.short and self.chance(0.08)
        count = rng.randint(2, 3) if self.short else rng.randint(12, 40) if long else rng.randint(2, 6)
        words = [self.signed_surface() for _ in range(count)]
        if long or self.chance(0.25):
            # Unions of parenthesised groups, written (a b):(c d).
            groups = []
            while words:
                n = rng.randint(2, 5)
                group, words = words[:n], words[n:]
                group[0] = "(" + group[0]
                group[-1] += ")"
                groups.append(group)
            words = groups[0]
            for group in groups[1:]:
                words[-1] += ":" + group[0]
                words += group[1:]
        if self.cells and self.chance(0.1):
            words.append(f"#{self.pick(self.cells)}")
        if self.chance(0.04):
            words.append(f"#({self.signed_surface()} {self.signed_surface()})")
        return words

    def parameters(self):
        rng = self.rng
        words = [f"imp:n={1 if self.chance(0.98) else rng.randint(2, 8)}"]
        if self.chance(0.15):
            u = rng.randint(1, self.max_universe)
            words.append(f"u={u}")
            self.universes.append(u)
        if self.chance(0.05):
            words.append(f"vol={self.pick(self.positives)}")
        if self.chance(0.03):
            words.append("tmp=2.53e-8")
        return words

    def fill(self):
        rng = self.rng
        target = self.pick(self.universes)
        r = rng.random()
        if r < 0.4:
            return [f"fill={target}"]
        if r < 0.7:
            return [f"fill={target}", f"({rng.randint(1, self.transforms)})"]
        if r < 0.85:
            return [f"trcl={rng.randint(1, self.transforms)}", f"fill={target}"]
        shift = [self.pick(self.reals) for _ in range(3)]
        return [f"fill={target}", "(" + shift[0], shift[1], shift[2], "1", "0", "0", "0", "1",
                "0", "0", "0", "1)"]

    def lattice(self):
        lattice = ["lat=1", "fill=0:2", "0:2", "0:0"]
        return lattice + [str(self.pick(self.universes)) for _ in range(9)]

    def cell(self, cid):
        rng = self.rng
        r = rng.random()
        remark = self.pick(REMARKS) if self.chance(0.12) else None
        if r < 0.04 and self.cells:
            like = self.pick(self.cells)
            words = ["like", str(like), "but"]
            if self.chance(0.5):
                words.append(f"mat={rng.randint(1, self.materials)}")
                words.append(f"rho=-{self.pick(self.densities)}")
            if self.chance(0.5):
                words.append(f"trcl={rng.randint(1, self.transforms)}")
            if len(words) == 3:
                words.append("imp:n=1")
            return self.card(str(cid), words, remark)
        if r < 0.30:
            head = f"{cid} 0"
        else:
            # Mass densities are written negative, atom densities positive.
            if self.chance(0.8):
                density = f"-{self.pick(self.densities)}"
            else:
                density = self.pick(self.fractions)
            head = f"{cid} {rng.randint(1, self.materials)} {density}"
        # Fills name universes of earlier cells only, so no cell fills itself.
        filling = []
        if r < 0.08 and self.universes:
            filling = self.fill()
        elif r < 0.10 and self.universes:
            filling = self.lattice()
        return self.card(head, self.geometry() + self.parameters() + filling, remark)

    def cell_block(self, budget):
        cards, size, cid = [], 0, 0
        while size < budget:
            cid += 1 if self.chance(0.97) else self.rng.randint(2, 100)
            text = self.cell(cid)
            self.cells.append(cid)
            cards.append(text)
            size += self.weight(text)
        cards.append(f"{self.cells[-1] + 1} 0 {self.pick(self.surfaces)} imp:n=0 $ graveyard\n")
        self.cells.append(self.cells[-1] + 1)
        cards.append("c end of cells\n")
        return cards

    # Data

    def material(self, mid):
        rng = self.rng
        words = []
        for _ in range(rng.randint(1, 2 if self.short else 12)):
            words += [self.pick(NUCLIDES), self.pick(self.fractions)]
        if self.chance(0.2):
            words.append("nlib=80c")
        text = self.card(f"m{mid}", words)
        if self.chance(0.3):
            text += f"mt{mid} {self.pick(THERMAL)}\n"
        return text

    def transform(self, tid):
        shift = [self.pick(self.reals) for _ in range(3)]
        if self.chance(0.5):
            return self.card(f"tr{tid}", shift)
        angles = [str(self.rng.choice((0, 30, 45, 60, 90, 120, 135, 180))) for _ in range(9)]
        return self.card(f"*tr{tid}", shift + angles)

    def tally(self, number):
        rng = self.rng
        kind = self.pick((1, 2, 4, 4, 4, 6, 8))
        n = 10 * number + kind
        ids = self.surfaces if kind in (1, 2) else self.cells
        items = [str(self.pick(ids)) for _ in range(rng.randint(1, 4 if self.short else 30))]
        if len(items) > 3 and self.chance(0.3):
            items[0] = "(" + items[0]
            items[2] += ")"
        if self.chance(0.2):
            items.append("T")
        text = self.card(f"f{n}:{self.pick(PARTICLES)}", items)
        if self.chance(0.4):
            bins = sorted((self.pick(self.energies) for _ in range(5)), key=float)
            text += self.card(f"e{n}", bins)
        if self.chance(0.3):
            text += f"fc{n} {self.pick(REMARKS)} tally {number}\n"
        if kind == 4 and self.chance(0.2):
            text += self.card(f"fm{n}", ["-1", str(rng.randint(1, self.materials)), "-6", "-8"])
        if self.chance(0.1):
            text += self.card(f"sd{n}", ["1"] * len(items))
        return text

    def distribution(self, number):
        count = self.rng.randint(2, 4 if self.short else 20)
        values = sorted((self.pick(self.energies) for _ in range(count)), key=float)
        return (self.card(f"si{number} h", values)
                + self.card(f"sp{number} d 0", ["1"] * (len(values) - 1)))

    def data_block(self, budget):
        cells = len(self.cells)
        cards = [
            "mode n p\n",
            self.card("imp:p", ["1", f"{cells - 2}r", "0"]),
            "sdef pos=0 0 0 erg=d1 $ point source\n",
            "si1 1 2 3\n",
            "sp1 0 1 1\n",
        ]
        cards += [self.material(m) for m in range(1, self.materials + 1)]
        cards += [self.transform(t) for t in range(1, self.transforms + 1)]
        tail = ["nps 1e6\n", "print\n", "prdmp 2j 1 $ dump at the end\n", "c end of data\n"]
        budget -= sum(map(self.weight, tail))
        size = sum(map(self.weight, cards))
        extra_material, extra_transform, tally, source = self.materials, self.transforms, 0, 1
        while size < budget:
            r = self.rng.random()
            if r < 0.35:
                extra_material += 1
                text = self.material(extra_material)
            elif r < 0.5:
                extra_transform += 1
                text = self.transform(extra_transform)
            elif r < 0.95:
                tally += 1
                text = self.tally(tally)
            else:
                source += 1
                text = self.distribution(source)
            if self.chance(0.03):
                text = self.comment() + "\n" + text
            cards.append(text)
            size += self.weight(text)
        return cards + tail

    def deck(self):
        title = "quarvel benchmark deck\n"
        surfaces = self.surface_block(self.total * SURFACE_SHARE)
        cells = self.cell_block(self.total * CELL_SHARE)
        used = sum(map(self.weight, [title, "\n", "\n"] + cells + surfaces))
        data = self.data_block(self.total - used)
        text = title + "".join(cells) + "\n" + "".join(surfaces) + "\n" + "".join(data)
        return text.replace("\n", "\r\n") if self.crlf else text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", type=pathlib.Path, help="path of the deck to write")
    parser.add_argument("--size", type=float, default=10, help="deck size in MB (10^6 bytes)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the random choices")
    parser.add_argument("--crlf", action="store_true", help="end lines with CR LF")
    parser.add_argument("--short", action="store_true", help="cards of about 50 bytes, one line each")
    args = parser.parse_args()
    if args.size <= 0:
        parser.error("--size must be positive")
    text = Generator(args.seed, int(args.size * MB), args.crlf, args.short).deck()
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_bytes(text.encode("ascii"))


if __name__ == "__main__":
    main()
