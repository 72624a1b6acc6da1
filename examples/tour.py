"""A short tour: parse a deck, look at it, and write it back unchanged."""

import pathlib
import sys
import tempfile

import quarvel

deck = pathlib.Path(__file__).with_name("small.i")
text = deck.read_text()
model = quarvel.Model.from_file(deck)

print(repr(model))
print("title:", model.title)
print(
    f"{model.num_cells} cells, {model.num_surfaces} surfaces, "
    f"{model.num_materials} materials, {model.num_transforms} transforms"
)
print("diagnostics:", model.diagnostics or "none")

broken = quarvel.parse("broken\n1 0 -1 imp:n=-1 !x\n")
for d in broken.diagnostics:
    print(f"  {d.severity}: {d.message} at bytes {d.start}..{d.end}")

with tempfile.TemporaryDirectory() as scratch:
    out = pathlib.Path(scratch) / "copy.i"
    model.save(out)
    same = out.read_text() == text == model.to_source()
print("written back unchanged:", same)
sys.exit(0 if same else 1)
