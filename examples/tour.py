"""A short tour: parse a deck, look at it, edit it, renumber, validate, extract, and write it
back."""

import pathlib
import sys
import tempfile

import quarvel



def heading(deck):
    """Each deck the tour shows starts under its own heading."""
    print(f"\n== {deck} ==")


deck = pathlib.Path(__file__).with_name("small.i")
text = deck.read_text()
model = quarvel.Model.from_file(deck)

heading(f"{deck.name}: as read")
print(repr(model))
print("title:", model.title)
print(
    f"{model.num_cells} cells, {model.num_surfaces} surfaces, "
    f"{model.num_materials} materials, {model.num_transforms} transforms"
)
print("diagnostics:", model.diagnostics or "none")

with tempfile.TemporaryDirectory() as scratch:
    out = pathlib.Path(scratch) / "copy.i"
    model.save(out)
    same = out.read_text() == text == model.to_source()
print("written back unchanged:", same)

# Reading through live handles.
cell = model.cell(2)
print(f"{cell!r}: material {cell.material}, density {cell.density}, surfaces {cell.surface_ids}")
print("m3 entries:", model.material(3).entries)
print("surface 3:", model.surface(3).mnemonic, model.surface(3).coeffs)

# Editing a copy: only the touched tokens change, the rest of the text stays as written.
heading(f"{deck.name}: an edited copy")
edited = model.copy()
clad = edited.cell(2)
clad.material = 3
clad.set_importance("n", 2)
edited.add_cell("5 0 -9 imp:n=1")  # surface 9 is never defined
print("edited cell 2:", clad.text.rstrip())

# Dangling references, then ids moved across the whole deck with every reference.
print("problems:", [p.message for p in edited.validate()] or "none")
print("unfollowed:", edited.renumber("surface", {1: 10, 2: 20, 3: 30}) or "none")
print("cell 2 now:", clad.text.rstrip())

# Cutting a deck down to the cells asked for and what they need.
heading(f"{deck.name}: cell 1 extracted")
piece = model.extract_cells([1])
print(piece.num_cells, "cell,", piece.num_surfaces, "surface(s)")

# A malformed deck still reads: what is wrong becomes diagnostics, every byte is kept.
broken_text = "broken\n1 0 -1 imp:n=-1 !x\n"
heading(f"a broken deck: {broken_text!r}")
broken = quarvel.parse(broken_text)
print("diagnostics:")
for d in broken.diagnostics:
    print(f"  {d.severity}: {d.message} at bytes {d.start}..{d.end}")
print("written back unchanged:", broken.to_source() == broken_text)

sys.exit(0 if same and model.to_source() == text and broken.to_source() == broken_text else 1)
